#!/usr/bin/env bash
# Frames a second and CPU of `wallpaper run` as the desktop background of a virtual X
# screen: native-fps.sh WALLPAPER WxH [SECONDS=20]. Run it under `taskset -c 0,1` to hold it
# to two cores, beside bench/page-bench.mjs for the web page. Prints one JSON line.
set -euo pipefail
wallpaper=$1 size=$2 seconds=${3:-20}
# The tests' virtual X server: a free display, private runtime and configuration folders
# under $tmp, removed on exit.
# shellcheck source=../tests/e2e/xvfb-lib.sh
source "$(cd "$(dirname "$0")" && pwd)/../tests/e2e/xvfb-lib.sh"
trap 'kill $(jobs -p) 2>/dev/null || true; cleanup' EXIT
dir=$tmp
start_xvfb "$size"
"$wallpaper" run --desktop --output "$(xrandr --listmonitors 2>/dev/null | awk 'NR==2 {print $NF}')" \
    >"$dir/log" 2>&1 &
pid=$!
sleep 5 # the start and the first quality steps
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
c0=$(cpu)
t0=$(date +%s.%N)
sleep "$seconds"
c1=$(cpu)
t1=$(date +%s.%N)
status=$("$wallpaper" ctl status)
awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v s="$status" -v size="$size" 'BEGIN {
    hz = 100; cpu = (c1 - c0) / hz / (t1 - t0) * 100
    printf "{\"size\":\"%s\",\"cpuPercent\":%.0f,\"status\":%s}\n", size, cpu, s }'
