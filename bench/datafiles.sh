#!/bin/bash
# Runs the windowed build on odd data files, each case in a folder of its own on a private Xvfb,
# with OpenAL Soft's null output: the program starts, its window maps, 4 s later it gets Escape.
# Prints one line per run: the time from start to the mapped window and to the exit, the peak
# resident and virtual memory, the exit status and what the program wrote to standard error.
#
#   bench/datafiles.sh [-v MB] [-o OUT_DIR] BIN_DIR CASE...
#
# BIN_DIR holds zelvane-windowed and data/ (music.mp3, noise.png). -v MB runs every case under
# `ulimit -v` of that many MB. Standard error of each run is kept in OUT_DIR (default a new folder
# under /tmp). Cases:
#   clean                     the data as it is
#   zeros-256m, zeros-2g      music.mp3 followed by that many zero bytes (a sparse tail)
#   random-64m, random-200m   music.mp3 followed by that many bytes of a seeded stream (seed 1)
#   random-20k-seeds FROM TO  music.mp3 followed by 20 KB of the stream of each seed; Escape as
#                             soon as the window maps (handled after the load and one frame);
#                             counts "Truncating stereo boundary to sideband limit." per seed
#   gif-30000                 noise.png: a 797-byte GIF of 30000x30000, 256 colours
#   dds-20000, dds-65535      noise.png: a 128-byte DDS header, uncompressed 32-bit RGB of that size;
#                             dds-65535 (17 GB of pixels) runs only under -v
#   sgi-20000                 noise.png: a 512-byte SGI header, verbatim, 3 channels of 8 bits
#   music-limited MB          the data as it is, the program under `ulimit -v` of MB
#
# Environment: ZELVANE_BENCH_HOLD (s after the window maps before Escape, default 4),
# ZELVANE_BENCH_MAP_LIMIT (s to wait for the window, default 1200), ZELVANE_BENCH_EXIT_LIMIT (s to
# wait for the exit after Escape, default 1200).
set -u
limit_mb=""
out=""
while getopts "v:o:" option; do
    case $option in
    v) limit_mb=$OPTARG ;;
    o) out=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
bin=${1:?usage: datafiles.sh [-v MB] [-o OUT_DIR] BIN_DIR CASE...}
shift
(($#)) || { echo "usage: datafiles.sh [-v MB] [-o OUT_DIR] BIN_DIR CASE..." >&2; exit 2; }
[ -x "$bin/zelvane-windowed" ] && [ -f "$bin/data/music.mp3" ] && [ -f "$bin/data/noise.png" ] ||
    { echo "$bin has no zelvane-windowed with data/music.mp3 and data/noise.png" >&2; exit 2; }
hold=${ZELVANE_BENCH_HOLD:-4}
map_limit=${ZELVANE_BENCH_MAP_LIMIT:-1200}
exit_limit=${ZELVANE_BENCH_EXIT_LIMIT:-1200}
[ -n "$out" ] || out=$(mktemp -d /tmp/zelvane-datafiles-XXXXXX)
mkdir -p "$out"
work=$(mktemp -d /tmp/zelvane-datafiles-run-XXXXXX)
trap 'rm -rf "$work"' EXIT
printf '[general]\ndrivers = null\n' > "$work/null.conf"
sideband="Truncating stereo boundary to sideband limit."

# Little- and big-endian integers as bytes.
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
be16() { printf "\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 & 255)))"; }
be32() { be16 $(($1 >> 16 & 65535)); be16 $(($1 & 65535)); }
zeros() { head -c "$1" /dev/zero; }

# seeded BYTES SEED: the same bytes for the same seed (AES-128 in counter mode over zeros, the
# seed as the key).
seeded() {
    openssl enc -aes-128-ctr -nosalt -K "$(printf %032x "$2")" -iv 0 < /dev/zero 2> /dev/null | head -c "$1"
}

# gif SIDE: header, logical screen and image descriptor of SIDE x SIDE, a grey 256-colour table, an
# LZW stream of one block that holds the clear code and part of the next, and the trailer: 797 bytes.
gif() {
    printf 'GIF89a'
    le16 "$1"; le16 "$1"; printf '\xf7\x00\x00'
    local i
    for ((i = 0; i < 256; i++)); do printf "\\x$(printf %02x $i)%.0s" 1 2 3; done
    printf '\x2c'; le16 0; le16 0; le16 "$1"; le16 "$1"; printf '\x00'
    printf '\x08\x02\x00\x01\x00\x3b'
}

# dds SIDE: "DDS " and its 124-byte header for SIDE x SIDE uncompressed 32-bit RGB, no pixels.
dds() {
    printf 'DDS '
    le32 124; le32 $((0x1 | 0x2 | 0x4 | 0x1000)); le32 "$1"; le32 "$1"  # caps, height, width, pixel format
    le32 0; le32 0; le32 0; zeros 44                                    # pitch, depth, mipmaps, reserved
    le32 32; le32 $((0x40 | 0x1)); le32 0; le32 32                      # RGB with alpha, no FourCC, 32 bits
    le32 $((0xff0000)); le32 $((0xff00)); le32 $((0xff)); le32 $((0xff000000))
    le32 $((0x1000)); zeros 16                                          # texture caps, reserved
}

# sgi SIDE: a 512-byte SGI header, verbatim, 1 byte per channel, SIDE x SIDE x 3, the rest zero.
sgi() {
    be16 474; printf '\x00\x01'; be16 3; be16 "$1"; be16 "$1"; be16 3
    zeros 500
}

# Spoils the data folder $1 for case $2 (random-20k-S for one seed of random-20k-seeds).
spoil() {
    local data=$1
    case $2 in
    clean | music-limited-*) ;;
    zeros-256m) truncate -s +256M "$data/music.mp3" ;;
    zeros-2g) truncate -s +2G "$data/music.mp3" ;;
    random-64m) seeded $((64 << 20)) 1 >> "$data/music.mp3" ;;
    random-200m) seeded $((200 << 20)) 1 >> "$data/music.mp3" ;;
    random-20k-*) seeded $((20 << 10)) "${2#random-20k-}" >> "$data/music.mp3" ;;
    gif-30000) gif 30000 > "$data/noise.png" ;;
    dds-20000) dds 20000 > "$data/noise.png" ;;
    dds-65535) dds 65535 > "$data/noise.png" ;;
    sgi-20000) sgi 20000 > "$data/noise.png" ;;
    *) return 1 ;;
    esac
}

# Standard error in one field: the text when it has at most 3 lines, else the count of lines and
# of each distinct line, most frequent first.
summary() {
    local lines
    lines=$(wc -l < "$1")
    if ((lines == 0)); then
        echo "-"
    elif ((lines <= 3)); then
        paste -sd'|' "$1"
    else
        echo "$lines lines: $(sort "$1" | uniq -c | sort -rn | head -n 5 |
            awk '{n = $1; sub(/^ *[0-9]+ /, ""); printf "%s%dx \"%s\"", (NR > 1 ? ", " : ""), n, $0}')"
    fi
}

# The program's peak virtual memory so far, kept in vmpeak (kB).
peak() {
    local kb
    kb=$(awk '/^VmPeak/ {print $2}' "/proc/$program/status" 2> /dev/null)
    ((${kb:-0} <= vmpeak)) || vmpeak=$kb
}

# run NAME [VM_MB]: one run of the program on the data spoilt for NAME.
run() {
    local name=$1 vm=${2:-$limit_mb}
    local label=$name number=1
    while [ -e "$out/$label.err" ]; do number=$((number + 1)) label=$name.$number; done
    local dir=$work/$label
    mkdir -p "$dir"
    cp "$bin/zelvane-windowed" "$dir/"
    cp -r "$bin/data" "$dir/data"
    spoil "$dir/data" "$name" || { echo "unknown case $name" >&2; rm -rf "$dir"; return 1; }
    if [ "$name" = dds-65535 ] && [ -z "$vm" ]; then
        echo "$label: not run, it declares 17 GB of pixels: give an address-space limit (-v MB)"
        rm -rf "$dir"
        return 0
    fi

    Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset > "$dir/display" 2> /dev/null &
    local xvfb=$!
    for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
    local display=":$(head -n1 "$dir/display")"

    local load start
    load=$(cut -d' ' -f1 /proc/loadavg)
    start=$(date +%s.%N)
    (
        [ -z "$vm" ] || ulimit -v $((vm * 1024))
        cd "$dir" && DISPLAY=$display ALSOFT_CONF=$work/null.conf \
            exec /usr/bin/time -f '%e %M' -o "$dir/time" ./zelvane-windowed > /dev/null 2> "$dir/err"
    ) &
    local timer=$! window="" mapped="-" note=""
    program="" vmpeak=0
    # The program is the timer's child; its window is the one that gives its process id.
    while kill -0 $timer 2> /dev/null; do
        [ -n "$program" ] || program=$(pgrep -P $timer | head -n1)
        if [ -n "$program" ]; then
            window=$(DISPLAY=$display xdotool search --onlyvisible --pid "$program" 2> /dev/null | head -n1)
            [ -z "$window" ] || break
            peak
        fi
        (($(date +%s) - ${start%.*} < map_limit)) || { note="no window in ${map_limit} s"; break; }
        sleep 0.05
    done
    [ -z "$window" ] || mapped=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "%.2f", b - a}')
    if [ -n "$window" ]; then
        local until=$(($(date +%s) + hold))
        while (($(date +%s) < until)) && kill -0 $timer 2> /dev/null; do peak; sleep 0.1; done
        DISPLAY=$display xdotool key --window "$window" Escape 2> /dev/null
        local deadline=$(($(date +%s) + exit_limit))
        while kill -0 $timer 2> /dev/null && (($(date +%s) < deadline)); do peak; sleep 0.1; done
        kill -0 $timer 2> /dev/null && note="no exit ${exit_limit} s after Escape, killed"
    fi
    if [ -n "$note" ] && kill -0 $timer 2> /dev/null; then
        [ -z "$program" ] || kill -9 "$program" 2> /dev/null
    fi
    wait $timer
    local status=$?
    kill $xvfb
    wait $xvfb 2> /dev/null

    local seconds=- rss=0
    read -r seconds rss < <(tail -n1 "$dir/time")
    [[ $rss =~ ^[0-9]+$ ]] || rss=0
    cp "$dir/err" "$out/$label.err"
    last_sideband=$(grep -cxF "$sideband" "$dir/err")
    printf '%-18s load %5s  map %6s s  exit %7s s  rss %6d MB  vm %6d MB  status %3d  %s%s\n' \
        "$label" "$load" "$mapped" "$seconds" $((rss / 1024)) $((vmpeak / 1024)) "$status" \
        "$(summary "$dir/err")" "${note:+  ($note)}"
    rm -rf "$dir"
}

echo "# $(date -u '+%Y-%m-%d %H:%M UTC'), $bin, standard error in $out${limit_mb:+, ulimit -v ${limit_mb} MB}"
while (($#)); do
    case $1 in
    random-20k-seeds)
        from=${2:?random-20k-seeds FROM TO}
        to=${3:?random-20k-seeds FROM TO}
        shift 3
        total=0 with=0
        for ((seed = from; seed <= to; seed++)); do
            hold=0 run "random-20k-$seed"
            echo "  seed $seed: $last_sideband x sideband"
            total=$((total + last_sideband))
            ((last_sideband == 0)) || with=$((with + 1))
        done
        echo "random-20k seeds $from-$to: \"$sideband\" $total times in all, in $with of $((to - from + 1)) runs"
        ;;
    music-limited)
        mb=${2:?music-limited MB}
        shift 2
        run "music-limited-$mb" "$mb"
        ;;
    *)
        run "$1"
        shift
        ;;
    esac
done
