#!/usr/bin/env bash
# Installs what the benchmarks need beyond the build and the tests (scripts/deps.sh):
# the peers they are compared with, the latency mount's sshd, sshfs and FUSE, and
# the file systems made on loop images. As root it runs apt-get itself; as
# another user it prints the command to run.
set -euo pipefail

PACKAGES=(
    # Peers, run as black-box commands.
    rsync coreutils rclone freefilesync xvfb xauth
    # The latency mount: sshd and sshfs on loopback, the relay is python3.
    openssh-server openssh-client sshfs fuse3 python3
    # Loop images: ext4 and btrfs.
    e2fsprogs btrfs-progs mount util-linux
    # Whole-process figures.
    time bc procps
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
    echo "Not root. Run this first, then try again:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
