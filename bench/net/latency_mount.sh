#!/usr/bin/env bash
# A network share for benchmarks, all on loopback: an sshd of its own on a free
# port with a throwaway host key and user key, a relay (relay.py) in front of it
# that holds every chunk for DELAY_MS (1 by default) each way, and an sshfs
# mount of a folder through the relay.
#   latency_mount.sh up DIR     mounts the share at DIR (made if missing)
#   latency_mount.sh remount DIR  mounts it again through the same relay and
#                               sshd, so that the next step starts with the
#                               client's caches empty, as after a reboot
#   latency_mount.sh down DIR   unmounts it, stops the relay and the sshd and
#                               removes their keys and the shared folder
# The keys, configuration, logs and the folder behind the share live in
# DIR's state folder (.NAME.latency beside DIR); the machine's ssh configuration
# and the user's ~/.ssh are never read or written. A failing "up" undoes what it
# started. EXPORT=FOLDER puts the folder behind the share elsewhere (say on
# tmpfs); it is then left in place by "down".
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)

usage() { echo "usage: $0 up|remount|down DIR" >&2; exit 64; }
[ $# -eq 2 ] || usage
action=$1
mkdir -p "$2" 2>/dev/null || true
DIR=$(realpath -m "$2")
STATE="$(dirname "$DIR")/.$(basename "$DIR").latency"

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

stop_pid() {
    local file=$1 pid
    [ -f "$file" ] || return 0
    pid=$(cat "$file")
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$file"
}

down() {
    if mountpoint -q "$DIR"; then
        fusermount3 -u "$DIR" 2>/dev/null || umount -l "$DIR" 2>/dev/null || true
    fi
    [ -d "$STATE" ] || return 0
    stop_pid "$STATE/relay.pid"
    stop_pid "$STATE/sshd.pid"
    rm -rf "$STATE"
}

mount_share() {
    sshfs -F "$STATE/ssh_config" "bench-share:$(cat "$STATE/export.path")" "$DIR" -o reconnect 2>"$STATE/sshfs.log"
    mountpoint -q "$DIR" || { echo "sshfs did not mount $DIR" >&2; cat "$STATE/sshfs.log" >&2; exit 1; }
}

remount() {
    [ -f "$STATE/export.path" ] || { echo "$DIR is not a latency mount" >&2; exit 1; }
    mountpoint -q "$DIR" && fusermount3 -u "$DIR"
    mount_share
}

up() {
    if mountpoint -q "$DIR"; then echo "$DIR is already a mount point" >&2; exit 1; fi
    [ -z "$(ls -A "$DIR")" ] || { echo "$DIR is not empty" >&2; exit 1; }
    [ ! -e "$STATE" ] || down
    mkdir -m 700 "$STATE"
    trap 'status=$?; if [ $status -ne 0 ]; then echo "latency mount failed; see $STATE" >&2; cat "$STATE"/*.log >&2 2>/dev/null || true; down; fi' EXIT
    local export=${EXPORT:-$STATE/export}
    mkdir -p "$export"
    export=$(realpath "$export")
    ssh-keygen -q -t ed25519 -N '' -C bench-host -f "$STATE/host_key"
    ssh-keygen -q -t ed25519 -N '' -C bench-user -f "$STATE/user_key"
    cp "$STATE/user_key.pub" "$STATE/authorized_keys"
    local sshd_port relay_port user
    sshd_port=$(free_port)
    relay_port=$(free_port)
    user=$(id -un)
    cat >"$STATE/sshd_config" <<CFG
ListenAddress 127.0.0.1
Port $sshd_port
HostKey $STATE/host_key
PidFile $STATE/sshd.pid
AuthorizedKeysFile $STATE/authorized_keys
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AllowUsers $user
UsePAM no
StrictModes no
X11Forwarding no
AllowTcpForwarding no
PrintMotd no
Subsystem sftp internal-sftp
CFG
    cat >"$STATE/ssh_config" <<CFG
Host bench-share
    HostName 127.0.0.1
    Port $relay_port
    User $user
    IdentityFile $STATE/user_key
    IdentitiesOnly yes
    BatchMode yes
    StrictHostKeyChecking no
    UserKnownHostsFile /dev/null
    GlobalKnownHostsFile /dev/null
    LogLevel ERROR
CFG
    # sshd insists on its privilege separation folder, which its package makes
    # only when its service starts.
    [ -d /run/sshd ] || mkdir -m 755 -p /run/sshd
    /usr/sbin/sshd -t -f "$STATE/sshd_config"
    /usr/sbin/sshd -D -e -f "$STATE/sshd_config" 2>"$STATE/sshd.log" &
    echo $! >"$STATE/sshd.pid"
    python3 -u "$HERE/relay.py" "$relay_port" "$sshd_port" "${DELAY_MS:-1}" >"$STATE/relay.out" 2>"$STATE/relay.log" &
    echo $! >"$STATE/relay.pid"
    for _ in $(seq 100); do
        grep -q ready "$STATE/relay.out" 2>/dev/null && break
        kill -0 "$(cat "$STATE/relay.pid")" 2>/dev/null || { echo "relay did not start" >&2; exit 1; }
        sleep 0.05
    done
    # The sshd writes its own pid file once it listens.
    for _ in $(seq 100); do
        python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $sshd_port), 1)" 2>/dev/null && break
        sleep 0.05
    done
    echo "$export" >"$STATE/export.path"
    mount_share
    echo "$DIR: sshfs of $export through 127.0.0.1:$relay_port (${DELAY_MS:-1} ms each way) to sshd on 127.0.0.1:$sshd_port"
}

case $action in
    up) up ;;
    remount) remount ;;
    down) down ;;
    *) usage ;;
esac
