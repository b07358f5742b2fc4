#!/usr/bin/env bash
# Vantor against its peers, whole processes side by side in one run, so that the
# ratios hold across machines:
#   tmpfs, ext4  trees of FILES files (0.5 to 4.5 KB, 250 a folder): nothing to
#                do against rsync -a --delete (wall and CPU), empty destination
#                against cp -a (on ext4 also `cp -a; sync`, as Vantor's figure
#                includes its durability step), and rclone sync and
#                FreeFileSync's batch mode where they run;
#   net          the same with NET_FILES files into an sshfs mount through a
#                relay that holds every chunk 1 ms each way (bench/net);
#   big          a BIG_MIB file into an empty destination on a btrfs loop image
#                (time and new space used: a reflink takes none), and on ext4;
#   mem          peak memory of runs over MEM_FILES empty files.
# Every figure is the median of RUNS runs (NET_RUNS, at most 3 by default, on
# the share) of the whole process, from /usr/bin/time: wall, user + system CPU,
# peak resident memory.
# ROWS picks rows ("tmpfs ext4 net big mem" by default). Loop images and the
# disk side live in SCRATCH (/var/tmp), the tmpfs side in TMPFS (/dev/shm).
# Needs root (loop images, mounts) and bench/deps.sh's packages.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
BUILD_DIR=${BUILD_DIR:-build}
RUNS=${RUNS:-5}
# One run into an empty share takes minutes per tool today: three are enough there.
NET_RUNS=${NET_RUNS:-$(( RUNS < 3 ? RUNS : 3 ))}
FILES=${FILES:-50000}
NET_FILES=${NET_FILES:-5000}
MEM_FILES=${MEM_FILES:-1000000}
BIG_MIB=${BIG_MIB:-2048}
ROWS=${ROWS:-tmpfs ext4 net big mem}
SCRATCH=${SCRATCH:-/var/tmp}
TMPFS=${TMPFS:-/dev/shm}

# Vantor's whole process: the headless runner when the build has it, otherwise
# the engine benchmark (the same run on its worker thread, log kept in memory).
VANTOR_RUN=${VANTOR_RUN:-}
if [ -z "$VANTOR_RUN" ]; then
    for c in "$BUILD_DIR/bin/vantor-run" "$BUILD_DIR/runner/vantor-run"; do
        [ -x "$c" ] && { VANTOR_RUN=$(realpath "$c"); break; }
    done
fi
REPLICATE=$(realpath -m "$BUILD_DIR/bench/bench_replicate")
if [ -n "$VANTOR_RUN" ]; then
    VANTOR_IS="vantor-run ($VANTOR_RUN)"
elif [ -x "$REPLICATE" ]; then
    VANTOR_IS="bench_replicate (engine run with its log kept in memory; no vantor-run in $BUILD_DIR)"
else
    echo "build vantor-run or bench_replicate first" >&2
    exit 1
fi
# Skipped, not failed, so that bench/run.sh goes on with the other benchmarks.
[ "$(id -u)" -eq 0 ] || { echo "peer benchmark skipped: it needs root (loop images, mounts)"; exit 0; }

WORK=$(mktemp -d "$SCRATCH/vantor-peers.XXXXXX")
TWORK=$(mktemp -d "$TMPFS/vantor-peers.XXXXXX")
MOUNTS=()
LOOPS=()
XVFB_PID=
cleanup() {
    set +e
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    [ -d "$WORK/share" ] && bash "$ROOT/bench/net/latency_mount.sh" down "$WORK/share" >/dev/null 2>&1
    for m in "${MOUNTS[@]}"; do mountpoint -q "$m" && { umount "$m" 2>/dev/null || umount -l "$m"; }; done
    # Only loop devices still backed by this run's images: a device detached
    # earlier may be someone else's by now.
    for l in "${LOOPS[@]}"; do
        [[ "$(losetup -n -O BACK-FILE "$l" 2>/dev/null)" == "$WORK"/* ]] && losetup -d "$l"
    done
    rm -rf "$WORK" "$TWORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -m 700 "$WORK/run" "$WORK/home" "$WORK/times" "$WORK/jobs" "$WORK/ffs"
export XDG_RUNTIME_DIR="$WORK/run"
export QT_QPA_PLATFORM=offscreen
: >"$WORK/rclone.conf"

# --- the peers that run here -------------------------------------------------
PEERS=(cp rsync)
command -v rclone >/dev/null && PEERS+=(rclone) || echo "rclone: not installed, skipped (bench/deps.sh installs it)"
FFS=$(command -v FreeFileSync || command -v freefilesync || true)
if [ -n "$FFS" ] && command -v Xvfb >/dev/null; then
    # One X server for the whole benchmark, so that its start-up is in no figure.
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
    [ -s "$WORK/display" ] || { cat "$WORK/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(cat "$WORK/display")"
    PEERS+=(ffs)
else
    echo "FreeFileSync: not installed, skipped (Debian 12 has it as freefilesync; bench/deps.sh installs it)"
fi
# The peers that have a nothing-to-do run (cp has none).
SAME_PEERS=()
for t in "${PEERS[@]}"; do [ "$t" = cp ] || SAME_PEERS+=("$t"); done
echo "Vantor: $VANTOR_IS"
echo "peers: ${PEERS[*]}; RUNS=$RUNS NET_RUNS=$NET_RUNS FILES=$FILES NET_FILES=$NET_FILES MEM_FILES=$MEM_FILES BIG_MIB=$BIG_MIB"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (other work on the machine makes the figures noisy)"

# --- trees -------------------------------------------------------------------
# make_tree ROOT COUNT [empty]: COUNT files, 250 a folder (1000 when empty), 20
# folders a parent folder; 0.5 to 4.5 KB of random bytes each, or empty.
make_tree() {
    python3 - "$@" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
empty = len(sys.argv) > 3
per = 1000 if empty else 250
random.seed(7)
made = 0
d = 0
while made < count:
    folder = os.path.join(root, f"d{d // 20:03}", f"f{d:04}")
    os.makedirs(folder, exist_ok=True)
    for i in range(min(per, count - made)):
        path = os.path.join(folder, f"file{i:03}.dat")
        if empty:
            os.close(os.open(path, os.O_CREAT | os.O_WRONLY, 0o644))
        else:
            with open(path, "wb") as f:
                f.write(os.urandom(random.randint(512, 4608)))
    made += min(per, count - made)
    d += 1
PY
}

# --- one timed step ----------------------------------------------------------
# tool TOOL SRC DST: TOOL's own way of making DST the same as SRC.
tool() {
    local t=$1 src=$2 dst=$3
    case $t in
        vantor)
            if [ -n "$VANTOR_RUN" ]; then
                local list
                list=$WORK/jobs/$(echo "$src > $dst" | md5sum | cut -c1-16).vnt
                printf '[Main]\r\nDefault Destination=\r\n[0]\r\nActive=1\r\nSrc=%s/\r\nDest=%s/\r\nFileExt=*.*\r\nCopyType=1\r\n' \
                    "$src" "$dst" >"$list"
                HOME="$WORK/home" "$VANTOR_RUN" "$list" >/dev/null
            else
                "$REPLICATE" "$src" "$dst" >/dev/null
            fi ;;
        cp) cp -a "$src" "$dst" ;;
        cpsync) cp -a "$src" "$dst" && sync -f "$dst" ;;
        rsync) rsync -a --delete "$src/" "$dst/" ;;
        rclone) rclone sync --config "$WORK/rclone.conf" "$src" "$dst" ;;
        ffs)
            local batch
            batch=$WORK/ffs/$(echo "$src > $dst" | md5sum | cut -c1-16).ffs_batch
            ffs_batch "$src" "$dst" >"$batch"
            # 0: done, 1: done with warnings (a destination folder it had to make:
            # in batch mode an unanswered warning would cancel the run, so
            # problems are not asked about; errors still end in 2).
            local status=0
            HOME="$WORK/home" "$FFS" "$batch" >/dev/null 2>&1 || status=$?
            [ "$status" -le 1 ] ;;
        *) echo "unknown tool $t" >&2; return 2 ;;
    esac
}

ffs_batch() {
    cat <<XML
<?xml version="1.0" encoding="utf-8"?>
<FreeFileSync XmlType="BATCH" XmlFormat="17">
    <Compare><Variant>TimeAndSize</Variant><Symlinks>Exclude</Symlinks><IgnoreTimeShift/></Compare>
    <Synchronize>
        <Variant>Mirror</Variant><DetectMovedFiles>false</DetectMovedFiles>
        <DeletionPolicy>Permanent</DeletionPolicy><VersioningFolder Style="Replace"/>
    </Synchronize>
    <Filter>
        <Include><Item>*</Item></Include><Exclude/>
        <TimeSpan Type="None">0</TimeSpan><SizeMin Unit="None">0</SizeMin><SizeMax Unit="None">0</SizeMax>
    </Filter>
    <FolderPairs><Pair><Left>$1</Left><Right>$2</Right></Pair></FolderPairs>
    <Errors Ignore="true" Retry="0" Delay="5"/>
    <PostSyncCommand Condition="Completion"/>
    <LogFolder/>
    <EmailNotification Expiry="0" Condition="Always"/>
    <Batch>
        <ProgressDialog Minimized="true" AutoClose="true"/>
        <ErrorDialog>Cancel</ErrorDialog>
        <PostSyncAction>None</PostSyncAction>
    </Batch>
</FreeFileSync>
XML
}

# measure KEY TOOL SRC DST: one whole-process run of TOOL after writing the
# disks back (so that no step pays for the one before), its "wall cpu peak_kib"
# appended to KEY's figures. A failing tool fails the benchmark.
measure() {
    local key=$1 t=$2 src=$3 dst=$4
    sync
    if ! /usr/bin/time -f '%e %U %S %M' -o "$WORK/time.out" bash -c "$(declare -f tool ffs_batch); tool \"\$@\"" _ "$t" "$src" "$dst" \
        2>"$WORK/tool.err"; then
        echo "$t failed on $src -> $dst:" >&2
        cat "$WORK/tool.err" >&2
        exit 1
    fi
    read -r wall user sys peak <"$WORK/time.out"
    echo "$wall $(echo "$user + $sys" | bc -l) $peak" >>"$WORK/times/$key.$t"
}
export WORK VANTOR_RUN REPLICATE FFS

# median KEY TOOL FIELD (1 wall, 2 CPU, 3 peak KiB)
median() {
    cut -d' ' -f"$3" "$WORK/times/$1.$2" | sort -g | awk '{a[NR]=$1} END {
        if (NR == 0) print "nan"; else if (NR % 2) print a[(NR+1)/2]; else print (a[NR/2] + a[NR/2+1]) / 2 }'
}
# ratio A B: A / B, "n/a" when B is too small to divide by (a run of no measurable time).
ratio() {
    if [ "$(echo "$2 > 0" | bc -l 2>/dev/null)" = 1 ]; then
        echo "scale=2; r = $1 / $2; if (r < 1 && r > 0) print 0; r" | bc -l
    else
        echo n/a
    fi
}
# verdict OK: "met" or "NOT met"
verdict() { [ "$1" = 1 ] && echo met || echo "NOT met"; }
le() { [ "$(echo "$1 <= $2" | bc -l 2>/dev/null)" = 1 ] && echo 1 || echo 0; }
SUMMARY=()
summary() { SUMMARY+=("$1"); echo "  => $1"; }

# figures KEY TOOLS...: one line per tool, median wall, CPU and peak memory.
figures() {
    local key=$1; shift
    local t
    for t in "$@"; do
        [ -f "$WORK/times/$key.$t" ] || continue
        printf '    %-8s wall %7.2f s  CPU %7.2f s  peak %5d MiB  (walls: %s)\n' "$t" "$(median "$key" "$t" 1)" \
            "$(median "$key" "$t" 2)" "$(( $(median "$key" "$t" 3 | cut -d. -f1) / 1024 ))" \
            "$(cut -d' ' -f1 "$WORK/times/$key.$t" | tr '\n' ' ' | sed 's/ $//')"
    done
}

# peers_line KEY TOOLS...: each tool's wall as a ratio to Vantor's.
peers_line() {
    local key=$1; shift
    local v out="" t
    v=$(median "$key" vantor 1)
    for t in "$@"; do
        [ -f "$WORK/times/$key.$t" ] || continue
        out+="$t $(ratio "$(median "$key" "$t" 1)" "$v"), "
    done
    echo "peers' times over Vantor's: ${out%, }"
}

# local_rows NAME DIR EXTRA_EMPTY_TOOLS: the nothing-to-do and empty-destination
# rows in DIR; every run copies into a new folder (on ext4 nothing is deleted
# during the row: the kernel is slow to reuse inodes freed in the last half
# minute, which would land on whichever step came next).
local_rows() {
    local name=$1 dir=$2; shift 2
    local empty_tools=(vantor "$@" "${PEERS[@]}")
    echo "== $name: $FILES files in $dir"
    make_tree "$dir/src" "$FILES"
    local r t
    for r in $(seq "$RUNS"); do
        for t in "${empty_tools[@]}"; do
            measure "$name.empty" "$t" "$dir/src" "$dir/dst_${t}_$r"
        done
    done
    diff -rq "$dir/src" "$dir/dst_vantor_1" >/dev/null || { echo "Vantor's copy differs from the source" >&2; exit 1; }
    for r in $(seq "$RUNS"); do
        for t in vantor "${SAME_PEERS[@]}"; do
            measure "$name.same" "$t" "$dir/src" "$dir/dst_${t}_1"
        done
    done
    echo "  nothing to do:"
    figures "$name.same" vantor rsync rclone ffs
    local v vc rs rc
    v=$(median "$name.same" vantor 1); vc=$(median "$name.same" vantor 2)
    rs=$(median "$name.same" rsync 1); rc=$(median "$name.same" rsync 2)
    summary "$name, nothing to do: Vantor $(ratio "$v" "$rs") x rsync -a --delete (target 0.5: $(verdict "$(le "$(ratio "$v" "$rs")" 0.5)")), CPU $(ratio "$vc" "$rc") x rsync's (target 1: $(verdict "$(le "$vc" "$rc")")); $(peers_line "$name.same" rclone ffs)"
    echo "  empty destination:"
    figures "$name.empty" vantor cp cpsync rsync rclone ffs
    local cpw target
    v=$(median "$name.empty" vantor 1); cpw=$(median "$name.empty" cp 1)
    target=0.6; [ "$name" = ext4 ] && target=0.8
    local line="$name, empty destination: Vantor $(ratio "$v" "$cpw") x cp -a (target $target: $(verdict "$(le "$(ratio "$v" "$cpw")" "$target")"))"
    [ -f "$WORK/times/$name.empty.cpsync" ] && line+=", $(ratio "$v" "$(median "$name.empty" cpsync 1)") x \`cp -a; sync\`"
    summary "$line; $(peers_line "$name.empty" rsync rclone ffs)"
}

# loop_image FILE MIB FSTYPE MOUNTPOINT [mkfs options]: a fresh file system on a
# sparse image, its loop device writing past the page cache (so that a sync
# reaches the disk, as it would on a real one).
loop_image() {
    local file=$1 mib=$2 fs=$3 mnt=$4; shift 4
    truncate -s "${mib}M" "$file"
    local dev
    dev=$(losetup --find --show --direct-io=on "$file")
    LOOPS+=("$dev")
    case $fs in
        ext4) mkfs.ext4 -q -F "$@" "$dev" ;;
        btrfs) mkfs.btrfs -q -f "$@" "$dev" >/dev/null ;;
    esac
    mkdir -p "$mnt"
    mount "$dev" "$mnt"
    MOUNTS=("$mnt" "${MOUNTS[@]}")
}

unmount_image() {
    local mnt=$1 dev
    dev=$(findmnt -n -o SOURCE "$mnt")
    umount "$mnt"
    losetup -d "$dev"
    local kept=() m
    for m in "${MOUNTS[@]}"; do [ "$m" = "$mnt" ] || kept+=("$m"); done
    MOUNTS=("${kept[@]}")
    kept=()
    for m in "${LOOPS[@]}"; do [ "$m" = "$dev" ] || kept+=("$m"); done
    LOOPS=("${kept[@]}")
}

row_tmpfs() {
    mkdir -p "$TWORK/local"
    local_rows tmpfs "$TWORK/local"
    rm -rf "$TWORK/local"
}

row_ext4() {
    # Room for the source and every copy of the row, 4 KiB a file at least.
    local copies=$(( 1 + RUNS * (${#PEERS[@]} + 2) ))
    local mib=$(( copies * FILES * 6 / 1024 + 512 ))
    loop_image "$WORK/ext4.img" "$mib" ext4 "$WORK/ext4" -N $(( copies * FILES * 21 / 20 + copies * 400 + 10000 ))
    local_rows ext4 "$WORK/ext4" cpsync
    unmount_image "$WORK/ext4"
    rm -f "$WORK/ext4.img"
}

row_net() {
    echo "== network share: $NET_FILES files into sshfs through a relay holding each chunk 1 ms each way"
    mkdir -p "$WORK/share"
    bash "$ROOT/bench/net/latency_mount.sh" up "$WORK/share"
    make_tree "$WORK/netsrc" "$NET_FILES"
    local r t
    # Every step starts with the client's caches empty, as a nightly backup
    # does: no tool is helped by the listings and lookups of the one before.
    local remount=(bash "$ROOT/bench/net/latency_mount.sh" remount "$WORK/share")
    for r in $(seq "$NET_RUNS"); do
        for t in vantor "${PEERS[@]}"; do
            "${remount[@]}"
            measure net.empty "$t" "$WORK/netsrc" "$WORK/share/dst_${t}_$r"
        done
    done
    [ "$(find "$WORK/share/dst_vantor_1" -type f | wc -l)" = "$NET_FILES" ] \
        || { echo "Vantor's copy on the share is not whole" >&2; exit 1; }
    for r in $(seq "$NET_RUNS"); do
        for t in vantor "${SAME_PEERS[@]}"; do
            "${remount[@]}"
            measure net.same "$t" "$WORK/netsrc" "$WORK/share/dst_${t}_1"
        done
    done
    local key v rs peers best
    for key in same empty; do
        [ $key = same ] && echo "  nothing to do:" || echo "  empty destination:"
        figures "net.$key" vantor cp rsync rclone ffs
        v=$(median "net.$key" vantor 1); rs=$(median "net.$key" rsync 1)
        # Faster than every peer: the fastest peer's wall over Vantor's above 1.
        best=$(for t in cp rsync rclone ffs; do [ -f "$WORK/times/net.$key.$t" ] && median "net.$key" "$t" 1; done | sort -g | head -1)
        summary "network share, $( [ $key = same ] && echo "nothing to do" || echo "empty destination"): rsync takes $(ratio "$rs" "$v") x Vantor's time (target 4: $(verdict "$(le 4 "$(ratio "$rs" "$v")")")), fastest peer $(ratio "$best" "$v") x (target above 1: $(verdict "$(le "$v" "$best")")); $(peers_line "net.$key" cp rsync rclone ffs)"
    done
    bash "$ROOT/bench/net/latency_mount.sh" down "$WORK/share"
    rm -rf "$WORK/netsrc"
}

# big_file NAME DIR: a BIG_MIB file into an empty destination by each tool, the
# new space each copy takes (what it does not share with the source), each copy
# deleted before the next.
big_file() {
    local name=$1 dir=$2; shift 2
    mkdir -p "$dir/src"
    head -c "$((BIG_MIB << 20))" /dev/urandom >"$dir/src/big.bin"
    local r t new
    for r in $(seq "$RUNS"); do
        for t in "$@"; do
            measure "$name" "$t" "$dir/src" "$dir/dst_$t"
            sync
            if [ "$(stat -f -c %T "$dir")" = btrfs ]; then
                new=$(btrfs filesystem du -s --raw "$dir/dst_$t" | awk 'NR == 2 {print $2}')
                echo "$new" >>"$WORK/times/$name.$t.space"
            fi
            cmp -s "$dir/src/big.bin" "$dir/dst_$t/big.bin" || { echo "$t's copy of the big file differs" >&2; exit 1; }
            rm -rf "$dir/dst_$t"
            sync
        done
    done
    figures "$name" "$@"
    for t in "$@"; do
        [ -f "$WORK/times/$name.$t.space" ] && printf '    %-8s new space %d MiB\n' "$t" "$(( $(sort -g "$WORK/times/$name.$t.space" | tail -1) >> 20 ))"
    done
    return 0
}

row_big() {
    echo "== big file: $BIG_MIB MiB into an empty destination"
    local mib=$(( BIG_MIB * 2 + 1536 ))
    if loop_image "$WORK/btrfs.img" "$mib" btrfs "$WORK/btrfs" 2>"$WORK/btrfs.err"; then
        echo "  btrfs (reflinks):"
        big_file btrfs "$WORK/btrfs" vantor "${PEERS[@]}"
        local v space
        v=$(median btrfs vantor 1)
        space=$(( $(sort -g "$WORK/times/btrfs.vantor.space" | tail -1) >> 20 ))
        summary "big file, btrfs: Vantor $v s, $space MiB new space (target well under 1 s and none: $(verdict "$( [ "$(le "$v" 0.5)" = 1 ] && [ "$space" -lt 16 ] && echo 1)")); cp -a $(median btrfs cp 1) s"
        unmount_image "$WORK/btrfs"
        rm -f "$WORK/btrfs.img"
    else
        echo "  btrfs: no loop image here ($(head -1 "$WORK/btrfs.err")), skipped"
    fi
    loop_image "$WORK/bigext4.img" "$mib" ext4 "$WORK/bigext4"
    echo "  ext4 (no shared extents: the disk's speed):"
    big_file bigext4 "$WORK/bigext4" vantor cp cpsync
    summary "big file, ext4: Vantor $(ratio "$(median bigext4 vantor 1)" "$(median bigext4 cp 1)") x cp -a, $(ratio "$(median bigext4 vantor 1)" "$(median bigext4 cpsync 1)") x \`cp -a; sync\`"
    unmount_image "$WORK/bigext4"
    rm -f "$WORK/bigext4.img"
}

row_mem() {
    echo "== memory: $MEM_FILES empty files on tmpfs"
    make_tree "$TWORK/memsrc" "$MEM_FILES" empty
    local t
    for t in vantor rsync; do
        measure mem.empty "$t" "$TWORK/memsrc" "$TWORK/mem_$t"
        measure mem.same "$t" "$TWORK/memsrc" "$TWORK/mem_$t"
    done
    echo "  empty destination:"
    figures mem.empty vantor rsync
    echo "  nothing to do:"
    figures mem.same vantor rsync
    local peak
    peak=$(( $(cat "$WORK/times/mem.empty.vantor" "$WORK/times/mem.same.vantor" | cut -d' ' -f3 | sort -g | tail -1) / 1024 ))
    summary "memory, $MEM_FILES files: Vantor peaks at $peak MiB (target under 300: $(verdict "$(le "$peak" 299)"))"
    rm -rf "$TWORK/memsrc" "$TWORK"/mem_*
}

for row in $ROWS; do
    case $row in
        tmpfs|ext4|net|big|mem) "row_$row" ;;
        *) echo "unknown row $row (tmpfs ext4 net big mem)" >&2; exit 64 ;;
    esac
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== summary (Vantor: $VANTOR_IS)"
printf '%s\n' "${SUMMARY[@]}"
