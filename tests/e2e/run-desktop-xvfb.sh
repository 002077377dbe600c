#!/usr/bin/env bash
# `wallpaper run --desktop` on a virtual X server: a desktop-type window covering the screen
# appears, the wallpaper draws into it (the screen is not one flat colour), and SIGTERM ends
# it cleanly with exit code 0. Exits 77 (skipped) when Xvfb or the X tools are missing.
#
#   run-desktop-xvfb.sh WALLPAPER
set -uo pipefail

wallpaper=${1:?usage: run-desktop-xvfb.sh WALLPAPER}
source "$(dirname "$0")/xvfb-lib.sh"
need_tools Xvfb xwininfo xprop import identify

start_xvfb 640x480
start_bg wallpaper "$wallpaper" run --desktop --prefs "$tmp/prefs.xml"
wallpaper_pid=${pids[wallpaper]}

root_size=$(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')

# The desktop window: a child of the root whose type is the desktop's, mapped at 0,0 and
# exactly as large as the screen.
desktop_window() {
    running "$wallpaper_pid" || fail "the wallpaper exited before its window showed"
    local id
    for id in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
        xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DESKTOP ||
            continue
        xwininfo -id "$id" >"$tmp/window" 2>/dev/null || continue
        grep -q 'Map State: IsViewable' "$tmp/window" || continue
        local geometry
        geometry=$(awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
                        /Width:/ {w=$2} /Height:/ {h=$2} END {print x "," y " " w "x" h}' \
            "$tmp/window")
        [ "$geometry" = "0,0 $root_size" ] && return 0
    done
    return 1
}
wait_for 120 desktop_window || fail "no desktop-type window covering the $root_size screen"

# The first frames may show the bare background; the trails follow within seconds.
drawn() {
    running "$wallpaper_pid" || fail "the wallpaper exited while drawing"
    import -window root "$tmp/screen.png" 2>/dev/null || return 1
    local deviation
    deviation=$(identify -format '%[fx:standard_deviation]' "$tmp/screen.png" 2>/dev/null) ||
        return 1
    echo "$deviation" >"$tmp/deviation"
    awk -v d="$deviation" 'BEGIN {exit !(d > 0.01)}'
}
wait_for 120 drawn || fail "the screen stays one flat colour (deviation $(cat "$tmp/deviation" 2>/dev/null))"

kill -TERM "$wallpaper_pid"
exited() { ! running "$wallpaper_pid"; }
wait_for 60 exited || fail "the wallpaper did not end within 60 seconds of SIGTERM"
wait "$wallpaper_pid"
status=$?
unset 'pids[wallpaper]'
[ "$status" -eq 0 ] || fail "SIGTERM ended the wallpaper with exit code $status, not 0"
echo "ok: desktop window $root_size, drawn (deviation $(cat "$tmp/deviation")), exit 0 on SIGTERM"
