#!/bin/bash
# Runs the windowed build on odd data files, each case in a folder of its own on a private Xvfb,
# with OpenAL Soft's null output: the program starts, its window maps, 4 s later it gets Escape.
# Prints one line per run: the time from start to the mapped window and to the exit, the peak
# resident memory (of time and of the program's own status) and virtual memory, the exit status
# and what the program wrote to standard error.
#
#   bench/datafiles.sh [-v MB] [-o OUT_DIR] BIN_DIR CASE...
#
# BIN_DIR holds zelvane-windowed and data/ (music.mp3, noise.png); every executable ofImage* beside
# zelvane-windowed is copied along with it. -v MB runs every case under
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
#   jp2-box-loop              noise.png: 28 bytes, the JP2 signature box, then a box of length 1
#                             whose 64-bit length is 2^64 - 12
#   mng-signature             noise.png: the 8-byte MNG signature alone
#   mng-zeros-64m             noise.png: MNG signature, an MHDR of 17x5, then 64 MB of zeros (sparse)
#   jng-zeros-64m             noise.png: JNG signature, a JHDR of 17x5 (colour 10, 8 bits, no alpha),
#                             then 64 MB of zeros (sparse)
#   pict-zeros-64m            noise.png: a version 2 PICT of 17x5 (512 zero bytes, picSize, picFrame,
#                             version and header opcodes), then 64 MB of zeros (sparse)
#   xbm-one-line              noise.png: an XBM of 17x5 whose 15 bytes of data stand on the line
#                             that declares them
#   pfm-float                 noise.png: a colour PFM of 1920x1080, little-endian floats, gradients
#                             that reach 1.5 (made once per batch, 24 MB)
#   pixels-8000, pixels-16384 noise.png: a PNG of that many pixels square, RGB of 8 bits, a gradient
#                             with a seeded noise in the low 5 bits (made once per batch, 11 s and
#                             a minute or so; 180 and 600 MB)
#   music-fifo                music.mp3: a FIFO that nothing writes to
#   music-layer-flip          music.mp3: the layer bits of the middle frame's header flipped
#   music-mono-pair           music.mp3: the channel mode bits of the middle frame's header and of
#                             the next flipped (stereo to mono; the shipped mono music to stereo)
#   music-layers-joined       music.mp3: 3 s of a 440 Hz sine, 44.1 kHz stereo, in layer II at
#                             128 kbit/s followed by the same in layer III
#   music-limited MB          the data as it is, the program under `ulimit -v` of MB
#   sigchld-ignored           the data as it is, the program started with SIGCHLD ignored (python3
#                             sets it and execs the program, which inherits it)
#
# Needs Xvfb, xdotool, GNU time, openssl, python3, and sox with its MP3 formats (libsox-fmt-mp3,
# which writes layer II through libtwolame and layer III through libmp3lame).
#
# Environment: ZELVANE_BENCH_HOLD (s after the window maps before Escape, default 4),
# ZELVANE_BENCH_MAP_LIMIT (s to wait for the window, default 1200), ZELVANE_BENCH_EXIT_LIMIT (s to
# wait for the exit after Escape, default 1200), ZELVANE_BENCH_RUN_LIMIT (s from the start to the
# end of one run, default the three added up). A run past a limit is killed.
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
run_limit=${ZELVANE_BENCH_RUN_LIMIT:-$((map_limit + hold + exit_limit))}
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

# chunk TYPE HEX: a PNG-style chunk of the body given in hex, with its length and CRC.
chunk() {
    python3 -c 'import sys, zlib
kind, body = sys.argv[1].encode(), bytes.fromhex(sys.argv[2])
sys.stdout.buffer.write(len(body).to_bytes(4, "big") + kind + body + zlib.crc32(kind + body).to_bytes(4, "big"))' "$1" "$2"
}

# mng: the MNG signature and an MHDR of 17x5, 1 tick a second, no counts, profile 0.
mng() {
    printf '\x8aMNG\r\n\x1a\n'
    chunk MHDR 00000011000000050000000100000000000000000000000000000000
}

# jng: the JNG signature and a JHDR of 17x5, colour type 10, 8 bits, JPEG compression, no alpha.
jng() {
    printf '\x8bJNG\r\n\x1a\n'
    chunk JHDR 00000011000000050a08080000000000
}

# xbm WIDTH HEIGHT: an XBM of that size, rows of zeros and of ones by turns, all of its data on the
# line that declares it.
xbm() {
    local row=$((($1 + 7) / 8)) i data=""
    for ((i = 0; i < row * $2; i++)); do data+="${data:+, }0x$(printf %02x $((i / row % 2 * 255)))"; done
    printf '#define x_width %d\n#define x_height %d\nstatic char x_bits[] = { %s};\n' "$1" "$2" "$data"
}

# pfm WIDTH HEIGHT: a colour PFM (scale -1.0, little-endian floats): red from 0 to 1.5 across, blue
# the other way, green from 0 to 1.25 down the rows (which a PFM stores from the bottom).
pfm() {
    python3 - "$1" "$2" << 'EOF'
import array, sys
width, height = int(sys.argv[1]), int(sys.argv[2])
out = sys.stdout.buffer
out.write(b"PF\n%d %d\n-1.0\n" % (width, height))
red = [1.5 * x / (width - 1) for x in range(width)]
for y in range(height):
    green = 1.25 * y / (height - 1)
    row = array.array("f", [v for x in range(width) for v in (red[x], green, 1.5 - red[x])])
    if sys.byteorder != "little":
        row.byteswap()
    out.write(row.tobytes())
EOF
}

# pict: a version 2 PICT of 17x5 up to its header opcode: 512 zero bytes, picSize, picFrame, the
# version opcode, then 0x0C00 with version -2, 72 dpi both ways, the source rectangle.
pict() {
    zeros 512
    be16 0; be16 0; be16 0; be16 5; be16 17
    be16 $((0x0011)); be16 $((0x02ff))
    be16 $((0x0c00)); printf '\xff\xfe'; be16 0; be32 $((0x480000)); be32 $((0x480000))
    be16 0; be16 0; be16 5; be16 17; be32 0
}

# jp2-box-loop: the JP2 signature box, then a box of length 1 (a 64-bit length follows) and
# 64-bit length 2^64 - 12.
jp2_box_loop() {
    printf '\x00\x00\x00\x0cjP  \r\n\x87\n'
    printf '\x00\x00\x00\x01ftyp\xff\xff\xff\xff\xff\xff\xff\xf4'
}

# png SIDE: a PNG of SIDE x SIDE, RGB of 8 bits: a gradient along each axis, the low 5 bits of
# each byte from 61 rows of a seeded stream (seed 1), IDAT chunks of about 1 MB.
png() {
    python3 - "$1" << 'EOF'
import random, struct, sys, zlib
side = int(sys.argv[1])
out = sys.stdout.buffer
def chunk(kind, body):
    out.write(struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body)))
out.write(b"\x89PNG\r\n\x1a\n")
chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
width = side * 3
gradient = int.from_bytes(bytes(v for x in range(side) for v in (x * 255 // side, 128, 255 - x * 255 // side)), "big")
low = bytes(v & 31 for v in range(256))
rng = random.Random(1)
noise = [int.from_bytes(rng.randbytes(width).translate(low), "big") for _ in range(61)]
shift = [bytes((v + s) & 255 for v in range(256)) for s in range(256)]
packer = zlib.compressobj(1)
pending, size = [], 0
for y in range(side):
    row = b"\x00" + (gradient ^ noise[y * 7 % 61]).to_bytes(width, "big").translate(shift[y * 256 // side])
    piece = packer.compress(row)
    if piece:
        pending.append(piece)
        size += len(piece)
        if size >= 1 << 20:
            chunk(b"IDAT", b"".join(pending))
            pending, size = [], 0
pending.append(packer.flush())
chunk(b"IDAT", b"".join(pending))
chunk(b"IEND", b"")
EOF
}

# cached NAME MAKER ARG...: the path of $work/NAME, made by MAKER ARG... on first use.
cached() {
    local file=$work/$1
    shift
    if [ ! -s "$file" ]; then
        "$@" > "$file.new" && mv "$file.new" "$file" || return 1
    fi
    echo "$file"
}

# frames_spoilt FILE HOW: the frames of FILE walked from the start, after an ID3v2 tag if there is
# one; HOW layer-flip flips the layer bits (byte 1, bits 1-2) of the middle frame's header, HOW
# mono-pair flips the channel mode bits (byte 3, bits 6-7) of the middle frame's header and of the
# next: stereo becomes mono, and mono (as in the music shipped with the program) stereo.
frames_spoilt() {
    python3 - "$1" "$2" << 'EOF'
import sys
path, how = sys.argv[1], sys.argv[2]
data = bytearray(open(path, "rb").read())
rates = {3: (44100, 48000, 32000), 2: (22050, 24000, 16000), 0: (11025, 12000, 8000)}
kbps = {(1, 3): (0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448),
        (1, 2): (0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384),
        (1, 1): (0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320),
        (2, 3): (0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256),
        (2, 2): (0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160)}
kbps[(2, 1)] = kbps[(2, 2)]
def length(at):
    b1, b2 = data[at + 1], data[at + 2]
    version, layer, rate, index = b1 >> 3 & 3, b1 >> 1 & 3, b2 >> 2 & 3, b2 >> 4
    if data[at] != 0xFF or b1 & 0xE0 != 0xE0 or version == 1 or layer == 0 or rate == 3 or index in (0, 15):
        return 0
    bitrate, hz, pad = kbps[(1 if version == 3 else 2, layer)][index] * 1000, rates[version][rate], b2 >> 1 & 1
    if layer == 3:
        return (12 * bitrate // hz + pad) * 4
    return (144 if layer == 2 or version == 3 else 72) * bitrate // hz + pad
at = 0
if data[:3] == b"ID3":
    at = 10 + (data[6] << 21 | data[7] << 14 | data[8] << 7 | data[9]) + (10 if data[5] & 0x10 else 0)
frames = []
while at + 4 <= len(data) and length(at):
    frames.append(at)
    at += length(at)
middle = len(frames) // 2
if how == "layer-flip":
    data[frames[middle] + 1] ^= 0x06
else:
    for at in frames[middle:middle + 2]:
        data[at + 3] ^= 0xC0
open(path, "wb").write(data)
EOF
}

# layers_joined: 3 s of a sine at 44.1 kHz stereo in layer II, then the same in layer III.
layers_joined() {
    local sine=$work/sine
    sox -n -r 44100 -c 2 "$sine.wav" synth 3 sine 440 &&
        sox "$sine.wav" -C 128 "$sine.mp2" && sox "$sine.wav" -C 128 "$sine.mp3" &&
        cat "$sine.mp2" "$sine.mp3"
}

# Spoils the data folder $1 for case $2 (random-20k-S for one seed of random-20k-seeds).
spoil() {
    local data=$1
    case $2 in
    clean | music-limited-* | sigchld-ignored) ;;
    zeros-256m) truncate -s +256M "$data/music.mp3" ;;
    zeros-2g) truncate -s +2G "$data/music.mp3" ;;
    random-64m) seeded $((64 << 20)) 1 >> "$data/music.mp3" ;;
    random-200m) seeded $((200 << 20)) 1 >> "$data/music.mp3" ;;
    random-20k-*) seeded $((20 << 10)) "${2#random-20k-}" >> "$data/music.mp3" ;;
    gif-30000) gif 30000 > "$data/noise.png" ;;
    dds-20000) dds 20000 > "$data/noise.png" ;;
    dds-65535) dds 65535 > "$data/noise.png" ;;
    sgi-20000) sgi 20000 > "$data/noise.png" ;;
    jp2-box-loop) jp2_box_loop > "$data/noise.png" ;;
    mng-signature) printf '\x8aMNG\r\n\x1a\n' > "$data/noise.png" ;;
    mng-zeros-64m) mng > "$data/noise.png" && truncate -s +64M "$data/noise.png" ;;
    jng-zeros-64m) jng > "$data/noise.png" && truncate -s +64M "$data/noise.png" ;;
    pict-zeros-64m) pict > "$data/noise.png" && truncate -s +64M "$data/noise.png" ;;
    xbm-one-line) xbm 17 5 > "$data/noise.png" ;;
    pfm-float)
        local pfm
        pfm=$(cached float.pfm pfm 1920 1080) && ln -f "$pfm" "$data/noise.png" ;;
    pixels-8000 | pixels-16384)
        local png
        png=$(cached "$2.png" png "${2#pixels-}") && ln -f "$png" "$data/noise.png" ;;
    music-fifo) rm -f "$data/music.mp3" && mkfifo "$data/music.mp3" ;;
    music-layer-flip) frames_spoilt "$data/music.mp3" layer-flip ;;
    music-mono-pair) frames_spoilt "$data/music.mp3" mono-pair ;;
    music-layers-joined)
        local joined
        joined=$(cached layers-joined.mp3 layers_joined) && cp "$joined" "$data/music.mp3" ;;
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

# The program's peak virtual and resident memory so far, kept in vmpeak and vmhwm (kB).
peak() {
    local vm hwm
    read -r vm hwm < <(awk '/^VmPeak/ {vm = $2} /^VmHWM/ {hwm = $2} END {print vm + 0, hwm + 0}' \
        "/proc/$program/status" 2> /dev/null)
    ((${vm:-0} <= vmpeak)) || vmpeak=$vm
    ((${hwm:-0} <= vmhwm)) || vmhwm=$hwm
}

# Seconds left of the run that started at $start.
left() { echo $((${start%.*} + run_limit - $(date +%s))); }

# run NAME [VM_MB]: one run of the program on the data spoilt for NAME.
run() {
    local name=$1 vm=${2:-$limit_mb}
    local label=$name number=1
    while [ -e "$out/$label.err" ]; do number=$((number + 1)) label=$name.$number; done
    local dir=$work/$label
    mkdir -p "$dir"
    cp "$bin/zelvane-windowed" "$dir/"
    local helper
    for helper in "$bin"/ofImage*; do
        [ ! -f "$helper" ] || [ ! -x "$helper" ] || cp "$helper" "$dir/"
    done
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

    # What the program is started through, between time and the program; it execs the program,
    # which so keeps its process id and stays the timer's child.
    local launch=()
    [ "$name" != sigchld-ignored ] || launch=(python3 -c \
        'import os, signal, sys; signal.signal(signal.SIGCHLD, signal.SIG_IGN); os.execv(sys.argv[1], sys.argv[1:])')
    local load start
    load=$(cut -d' ' -f1 /proc/loadavg)
    start=$(date +%s.%N)
    (
        [ -z "$vm" ] || ulimit -v $((vm * 1024))
        cd "$dir" && DISPLAY=$display ALSOFT_CONF=$work/null.conf \
            exec /usr/bin/time -f '%e %M' -o "$dir/time" "${launch[@]}" ./zelvane-windowed > /dev/null 2> "$dir/err"
    ) &
    local timer=$! window="" mapped="-" note=""
    program="" vmpeak=0 vmhwm=0
    # The program is the timer's child; its window is the one that gives its process id.
    while kill -0 $timer 2> /dev/null; do
        [ -n "$program" ] || program=$(pgrep -P $timer | head -n1)
        if [ -n "$program" ]; then
            window=$(DISPLAY=$display xdotool search --onlyvisible --pid "$program" 2> /dev/null | head -n1)
            [ -z "$window" ] || break
            peak
        fi
        (($(date +%s) - ${start%.*} < map_limit)) || { note="no window in ${map_limit} s, killed"; break; }
        (($(left) > 0)) || { note="no window in the run's ${run_limit} s, killed"; break; }
        sleep 0.05
    done
    [ -z "$window" ] || mapped=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "%.2f", b - a}')
    if [ -n "$window" ]; then
        local until=$(($(date +%s) + hold))
        while (($(date +%s) < until)) && (($(left) > 0)) && kill -0 $timer 2> /dev/null; do peak; sleep 0.1; done
        DISPLAY=$display xdotool key --window "$window" Escape 2> /dev/null
        local deadline=$(($(date +%s) + exit_limit))
        while kill -0 $timer 2> /dev/null && (($(date +%s) < deadline)) && (($(left) > 0)); do peak; sleep 0.1; done
        if kill -0 $timer 2> /dev/null; then
            if (($(date +%s) < deadline)); then
                note="no exit in the run's ${run_limit} s, killed"
            else
                note="no exit ${exit_limit} s after Escape, killed"
            fi
        fi
    fi
    if [ -n "$note" ] && kill -0 $timer 2> /dev/null; then
        [ -n "$program" ] || program=$(pgrep -P $timer | head -n1)
        [ -z "$program" ] || kill -9 "$program" 2> /dev/null
        # time itself, if the program is gone or never started, so that the wait ends.
        for _ in $(seq 50); do kill -0 $timer 2> /dev/null || break; sleep 0.1; done
        kill -9 $timer 2> /dev/null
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
    printf '%-19s load %5s  map %6s s  exit %7s s  rss %6d MB  hwm %6d MB  vm %6d MB  status %3d  %s%s\n' \
        "$label" "$load" "$mapped" "$seconds" $((rss / 1024)) $((vmhwm / 1024)) $((vmpeak / 1024)) "$status" \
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
