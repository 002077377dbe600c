#!/usr/bin/env bash
# Where a running wallpaper's resident memory goes: `wallpaper run --desktop` (one monitor
# process) or a plain window on a virtual X screen, after it has run a while, from
# /proc/PID/smaps grouped by mapping (LLVM, the GL driver, the heap, other anonymous memory,
# the X shared-memory image, our binary, other libraries and files), with smaps_rollup's
# totals, CPU per frame (every thread) and the drawing quality step.
#
# usage: bench/memory-breakdown.sh WALLPAPER [desktop|window] [SIZE=1920x1080] [SECONDS=20]
# env:   LP_NUM_THREADS (default 2), CORES (default 0,1): the cores it runs on
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wallpaper=$(realpath "${1:?usage: memory-breakdown.sh WALLPAPER [desktop|window] [SIZE] [SECONDS]}")
mode=${2:-desktop}
size=${3:-1920x1080}
seconds=${4:-20}
for tool in Xvfb gcc taskset; do
    command -v "$tool" >/dev/null || {
        echo "memory-breakdown: $tool is missing (apt-get install xvfb gcc util-linux)" >&2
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
if [ "$mode" = desktop ]; then args=(run --desktop); else args=(run --size "$size"); fi
SWAP_COUNTER_FILE=$work/frames LD_PRELOAD=$work/swapcounter.so \
    LP_NUM_THREADS=${LP_NUM_THREADS:-2} taskset -c "${CORES:-0,1}" \
    "$wallpaper" "${args[@]}" --prefs "$work/prefs.xml" >"$work/log" 2>&1 &
started=$!
sleep 2
pid=$started
if [ "$mode" = desktop ]; then
    # The supervisor starts one process per monitor: the monitor's is the one to measure.
    pid=$(cat /proc/"$started"/task/*/children | awk '{print $1; exit}')
fi
[ -n "$pid" ] && [ -d "/proc/$pid" ] || { echo "memory-breakdown: no monitor process" >&2; exit 1; }
# Frames and CPU over the last ten seconds (or the whole run when shorter).
measured=$((seconds > 12 ? 10 : seconds - 2))
sleep $((seconds - 2 - measured))
read -r f0 _ <"$work/frames"
c0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
sleep "$measured"
read -r f1 _ <"$work/frames"
c1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
# A plain window takes no control requests: its step stays unknown.
step=$("$wallpaper" ctl status 2>/dev/null | sed -n 's/.*"step":\([0-9]*\).*/\1/p' | head -n 1) || true
exe=$(readlink "/proc/$pid/exe")
cp "/proc/$pid/smaps" "$work/smaps"
cp "/proc/$pid/smaps_rollup" "$work/rollup"

awk -v f=$((f1 - f0)) -v c=$((c1 - c0)) -v hz="$(getconf CLK_TCK)" -v s="$measured" \
    -v step="${step:-?}" -v mode="$mode" -v size="$size" \
    -v threads="${LP_NUM_THREADS:-2}" 'BEGIN {
    printf "%s %s, LP_NUM_THREADS=%s, step %s: %.1f frames a second, %.1f ms of CPU a frame\n",
        mode, size, threads, step, f / s, f ? 1000 * c / hz / f : 0 }'
awk '/^(Rss|Pss|Private_Dirty|Anonymous):/ { printf "%s %.1f MB  ", $1, $2 / 1024 } END { print "" }' \
    "$work/rollup"
awk -v exe="$exe" '
    function group(path) {
        if (path == "") return "anonymous (thread stacks, arenas, driver)"
        if (path == "[heap]") return "heap (main arena)"
        if (path ~ /libLLVM/) return "LLVM library"
        if (path ~ /_dri\.so|libgallium/) return "GL driver (llvmpipe)"
        if (path ~ /^\/SYSV/) return "X shared-memory image"
        if (path == exe) return "our binary"
        if (path ~ /\.so/) return "other libraries"
        return "other (stack, files, caches)"
    }
    /^[0-9a-f]+-[0-9a-f]+ / {
        path = ""
        for (i = 6; i <= NF; i++) path = path (i > 6 ? " " : "") $i
        sub(/ \(deleted\)$/, "", path)
        g = group(path)
        next
    }
    /^Rss:/ { rss[g] += $2 }
    /^Pss:/ { pss[g] += $2 }
    /^Private_Dirty:/ { dirty[g] += $2 }
    END {
        printf "%-42s %8s %8s %14s\n", "mapping", "Rss MB", "Pss MB", "private dirty"
        n = 0
        for (k in rss) order[++n] = k
        for (i = 1; i <= n; i++)
            for (j = i + 1; j <= n; j++)
                if (rss[order[j]] > rss[order[i]]) { t = order[i]; order[i] = order[j]; order[j] = t }
        for (i = 1; i <= n; i++) {
            k = order[i]
            printf "%-42s %8.1f %8.1f %14.1f\n", k, rss[k] / 1024, pss[k] / 1024, dirty[k] / 1024
            tr += rss[k]; tp += pss[k]; td += dirty[k]
        }
        printf "%-42s %8.1f %8.1f %14.1f\n", "total", tr / 1024, tp / 1024, td / 1024
    }' "$work/smaps"
