#!/bin/bash
# CPU per frame of `wallpaper run` against the classic particle-stream screensaver flurry
# (xscreensaver-gl-extra, `-preset classic`, drawn on the root window), in turn, on a virtual
# X server of the given size, on the same two cores and with Mesa's llvmpipe on two threads.
# Frames are counted by bench/SwapCounter.c, preloaded into both programs; CPU is every
# thread of the program's process (the rasteriser draws on threads of its own).
#
# usage: bench/vs-flurry.sh WALLPAPER [SIZE=1080x1920] [ROUNDS=5] [SECONDS=8]
# env:   CORES (default 0,1): the cores both programs run on
#        QUALITIES: the `run --quality` choices to measure in each round, in turn after
#        flurry (default "automatic"), for example "best 1 2 3 battery-saver"
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wallpaper=$(realpath "${1:?usage: vs-flurry.sh WALLPAPER [SIZE] [ROUNDS] [SECONDS]}")
size=${2:-1080x1920}
rounds=${3:-5}
seconds=${4:-8}
cores=${CORES:-0,1}
flurry=/usr/libexec/xscreensaver/flurry
for tool in Xvfb "$flurry" gcc taskset; do
    command -v "$tool" >/dev/null || {
        echo "vs-flurry: $tool is missing (apt-get install xvfb xscreensaver-gl-extra gcc util-linux)" >&2
        exit 1
    }
done
# The tests' virtual X server: a free display, private runtime and configuration folders
# under $tmp, removed on exit.
# shellcheck source=../tests/e2e/xvfb-lib.sh
source "$here/../tests/e2e/xvfb-lib.sh"
trap 'kill $(jobs -p) 2>/dev/null || true; cleanup' EXIT
work=$tmp
gcc -O2 -shared -fPIC -o "$work/swapcounter.so" "$here/SwapCounter.c" -ldl
start_xvfb "$size"

# Prints milliseconds of CPU per frame of the command, over `seconds` after 3 s of start-up.
per_frame() {
    local count=$work/frames pid f0 f1 c0 c1
    rm -f "$count"
    SWAP_COUNTER_FILE=$count LD_PRELOAD=$work/swapcounter.so LP_NUM_THREADS=2 \
        taskset -c "$cores" "$@" >/dev/null 2>&1 &
    pid=$!
    sleep 3
    if [ ! -s "$count" ] || ! kill -0 "$pid" 2>/dev/null; then
        echo "vs-flurry: $1 showed no frame in 3 s (or ended)" >&2
        kill "$pid" 2>/dev/null || true
        return 1
    fi
    read -r f0 _ <"$count"
    c0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    sleep "$seconds"
    read -r f1 _ <"$count"
    c1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    [ "$f1" -gt "$f0" ] || { echo "vs-flurry: $1 showed no frame in $seconds s" >&2; return 1; }
    awk -v f="$((f1 - f0))" -v c="$((c1 - c0))" -v hz="$(getconf CLK_TCK)" \
        'BEGIN { printf "%.1f %d\n", 1000 * c / hz / f, f }'
}

w=${size%x*}
h=${size#*x}
read -r -a qualities <<<"${QUALITIES:-automatic}"
echo "round  quality        flurry ms/frame (frames)  wallpaper ms/frame (frames)  wallpaper/flurry"
for r in $(seq "$rounds"); do
    for q in "${qualities[@]}"; do
        out=$(per_frame "$flurry" -root -preset classic) || exit 1
        read -r fm ff <<<"$out"
        out=$(per_frame "$wallpaper" run --size "${w}x${h}" --quality "$q" --prefs "$work/prefs.xml") || exit 1
        read -r wm wf <<<"$out"
        ratio=$(awk -v a="$wm" -v b="$fm" 'BEGIN { printf "%.2f", a / b }')
        echo "$q $ratio" >>"$work/ratios"
        printf "%5d  %-13s  %15s (%4d)  %18s (%4d)  %16s\n" "$r" "$q" "$fm" "$ff" "$wm" "$wf" "$ratio"
    done
done
for q in "${qualities[@]}"; do
    awk -v q="$q" '$1 == q { print $2 }' "$work/ratios" | sort -n |
        awk -v q="$q" '{ a[NR] = $1 } END { printf "%-13s median wallpaper/flurry: %.2f (min %.2f, max %.2f)\n", q, a[int((NR + 1) / 2)], a[1], a[NR] }'
done
