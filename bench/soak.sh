#!/bin/bash
# Runs the windowed build for a while on a private Xvfb, with the sound going into a wave file,
# and samples its resident memory every 10 s. Every minute a screenshot shows whether the frames
# still advance (the picture moves with the clock). At the end: Escape, the exit status and
# whatever the program wrote to its standard error.
#
#   bench/soak.sh BUILD_DIR [SECONDS]      (default 600)
#
# Prints one line per sample: seconds, resident kB, CPU seconds used so far, and for minute
# marks the share of screen pixels that changed since the last minute's screenshot.
set -u
build=${1:?usage: soak.sh BUILD_DIR [SECONDS]}
seconds=${2:-600}
work=$(mktemp -d /tmp/zelvane-soak-XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/program"
cp "$build/bin/zelvane-windowed" "$work/program/"
cp -r "$build/bin/data" "$work/program/data"
printf '[general]\ndrivers = wave\n[wave]\nfile = %s/played.wav\n' "$work" > "$work/wave.conf"

Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset > "$work/display" 2> /dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$work/display")"

DISPLAY=$display ALSOFT_CONF=$work/wave.conf "$work/program/zelvane-windowed" > "$work/out" 2> "$work/err" &
program=$!

ticks=$(getconf CLK_TCK)
cpu() { awk -v t="$ticks" '{print ($14 + $15) / t}' "/proc/$program/stat"; }
rss() { awk '/^VmRSS/ {print $2}' "/proc/$program/status"; }

start=$(date +%s)
previous=""
echo "seconds rss_kB cpu_s changed_pixels"
for ((t = 0; t <= seconds; t += 10)); do
    while (($(date +%s) - start < t)); do sleep 0.5; done
    kill -0 $program 2> /dev/null || { echo "the program ended early"; break; }
    changed=""
    if ((t % 60 == 0 && t > 0)); then
        DISPLAY=$display import -window root "$work/shot-$t.png"
        if [ -n "$previous" ]; then
            changed=$(compare -metric AE "$previous" "$work/shot-$t.png" null: 2>&1)
        fi
        previous="$work/shot-$t.png"
    fi
    echo "$t $(rss) $(cpu) $changed"
done

window=$(DISPLAY=$display xdotool search --pid $program 2> /dev/null | head -n1)
DISPLAY=$display xdotool key --window "$window" Escape
# Ended by Escape within a minute, or killed.
for _ in $(seq 600); do kill -0 $program 2> /dev/null || break; sleep 0.1; done
kill -0 $program 2> /dev/null && { echo "no end on Escape"; kill -9 $program; }
wait $program
echo "exit status $?"
echo "standard error: $(wc -l < "$work/err") lines"
cat "$work/err"
kill $xvfb
wait $xvfb 2> /dev/null
