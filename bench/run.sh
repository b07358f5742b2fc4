#!/usr/bin/env bash
# Builds the project and runs every benchmark (bench/*/run.sh, then the large job
# lists of bench/ui/scale.sh), printing their figures. Among them bench/peers:
# Vantor against rsync, cp, rclone and FreeFileSync on tmpfs, ext4, a network
# share with latency and btrfs, and its memory over a million files.
#   bench/run.sh              every benchmark
#   bench/run.sh peers ui     only those (folder names in bench/, "scale" for
#                             bench/ui/scale.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash bench/deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
export BUILD_DIR
wanted() { [ $# -eq 0 ] || [[ " $* " == *" $area "* ]]; }
for b in bench/*/run.sh; do
    area=$(basename "$(dirname "$b")")
    wanted "$@" || continue
    echo "== $b"
    bash "$b"
done
area=scale
if wanted "$@"; then
    echo "== bench/ui/scale.sh"
    bash bench/ui/scale.sh
fi
