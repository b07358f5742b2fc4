#!/usr/bin/env bash
# The cost of runs that start by themselves: a source of 100,000 files in
# 1,000 folders is watched for changes (and the mount table for disks), and
# the whole idle program's CPU is measured without and with the watch, over
# IDLE_SECONDS (30) each; also the time to set the watches up, the process's
# and the kernel's memory for them, and the trigger thread's wake-ups while
# idle (0: no timer, nothing polled). FILES and FOLDERS change the tree.
set -euo pipefail
BUILD_DIR=${BUILD_DIR:-build}
BIN="$BUILD_DIR/bench/bench_triggers"
[ -x "$BIN" ] || { echo "build bench_triggers first" >&2; exit 1; }
FILES=${FILES:-100000}
FOLDERS=${FOLDERS:-1000}
WORK=$(mktemp -d "${BENCH_DIR:-/tmp}/vantor-triggers.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir -m 700 "$WORK/run"
export XDG_RUNTIME_DIR="$WORK/run"
python3 - "$WORK/src" "$FILES" "$FOLDERS" <<'PY'
import os, sys
root, files, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
per = max(1, files // folders)
for d in range(folders):
    folder = os.path.join(root, f"d{d // 50:02}", f"f{d:04}")
    os.makedirs(folder, exist_ok=True)
    for i in range(per):
        open(os.path.join(folder, f"file{i:03}.dat"), "wb").close()
PY
echo "tree: $(find "$WORK/src" -type f | wc -l) files in $(find "$WORK/src" -type d | wc -l) folders"
declare -A fig
while read -r key value; do fig[$key]=$value; done < <("$BIN" "$WORK/src" "${IDLE_SECONDS:-30}" | grep -v '^log:')
printf 'idle, whole program: %s %% of one core without the watch, %s %% with it (target: well under 1 %% added)\n' \
    "${fig[idle_cpu_without]}" "${fig[idle_cpu_with]}"
printf 'trigger thread wake-ups while idle: %s (target 0)\n' "${fig[idle_wakeups]}"
printf 'watches: %s folders, set up in %s ms; process memory +%s KiB\n' \
    "${fig[watches]}" "${fig[setup_ms]}" "${fig[process_kib]}"
# The kernel's memory for the watches (a mark per folder, the folder's inode
# kept in memory) shows only in its slab total, which the whole system moves.
printf 'kernel slab memory changed by %s KiB while the watches were set up (whole system: a rough figure)\n' \
    "${fig[slab_kib]}"
