#!/usr/bin/env bash
# The Wayland outputs under a headless sway: `wallpaper outputs` lists each with its size as
# turned, `run --desktop` runs one wallpaper per output, an output plugged in while it runs
# gets its own wallpaper, framed for its size (a monitor on its side is portrait), and an
# output that changes its mode keeps a wallpaper that fills it.
# Exits 77 (skipped) when sway, grim or ImageMagick are missing.
#
#   outputs-sway.sh WALLPAPER
set -uo pipefail

wallpaper=${1:?usage: outputs-sway.sh WALLPAPER}
source "$(dirname "$0")/sway-session.sh"

"$wallpaper" run --desktop --prefs "$tmp/prefs.xml" 2>"$tmp/wallpaper.stderr" &
wallpaper_pid=$!
kill_at_exit+=("$wallpaper_pid")
alive() { kill -0 "$wallpaper_pid" 2>/dev/null || fail "the wallpaper exited"; }

# The pid of the wallpaper for output $1, if one runs.
wallpaper_for() {
    local pid
    for pid in $(pgrep -P "$wallpaper_pid"); do
        tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q -- "--output $1 *$" && echo "$pid"
    done
}
# Output $1 shows a wallpaper: something drawn in the middle region $2 of its screenshot.
shows() {
    alive
    [ -n "$(wallpaper_for "$1")" ] || return 1
    local d
    d=$(output_deviation "$1" "$2") || return 1
    awk -v d="$d" 'BEGIN {exit !(d > 0.01)}'
}
# Region $2 of screenshot $1 has the wallpaper's dark blue background, not the black of a
# part of the output nothing was drawn on.
background_in() {
    local blue
    blue=$(convert "$1" -crop "$2" +repage -format '%[fx:mean.b]' info:) || return 1
    awk -v b="$blue" 'BEGIN {exit !(b > 0.08)}'
}
wait_for 120 shows HEADLESS-1 240x240+200+120 || fail "HEADLESS-1 shows no wallpaper"

# A monitor plugged in, on its side.
swaymsg create_output >/dev/null || fail "swaymsg create_output failed"
swaymsg output HEADLESS-2 resolution 480x360 transform 90 >/dev/null ||
    fail "swaymsg cannot turn HEADLESS-2"
listed() {
    "$wallpaper" outputs >"$tmp/outputs" 2>&1 &&
        grep -q '^HEADLESS-1 640x480+0+0 landscape' "$tmp/outputs" &&
        grep -q '^HEADLESS-2 360x480+[0-9]*+[0-9]* portrait' "$tmp/outputs"
}
wait_for 10 listed || fail "wallpaper outputs does not list both, one portrait: $(cat "$tmp/outputs")"
wait_for 60 shows HEADLESS-2 200x240+80+120 || fail "the new output HEADLESS-2 shows no wallpaper"
grim -o HEADLESS-2 "$tmp/portrait.png" || fail "grim cannot take HEADLESS-2"
size=$(identify -format '%wx%h' "$tmp/portrait.png")
[ "$size" = "360x480" ] || fail "HEADLESS-2 is $size, not 360x480"
background_in "$tmp/portrait.png" 360x40+0+440 || fail "the bottom of the portrait output is not drawn"
[ -n "$(wallpaper_for HEADLESS-1)" ] || fail "HEADLESS-1 lost its wallpaper"

# The same monitor turned back and given another mode: its wallpaper fills it again.
swaymsg output HEADLESS-2 resolution 800x600 transform normal >/dev/null ||
    fail "swaymsg cannot change HEADLESS-2"
landscape() {
    shows HEADLESS-2 300x300+250+150 &&
        [ "$(identify -format '%wx%h' "$tmp/HEADLESS-2.png")" = "800x600" ] &&
        background_in "$tmp/HEADLESS-2.png" 100x600+700+0
}
wait_for 60 landscape || fail "HEADLESS-2 at 800x600 shows no wallpaper"

kill -TERM "$wallpaper_pid"
exited() { ! kill -0 "$wallpaper_pid" 2>/dev/null; }
wait_for 30 exited || fail "the wallpaper did not end within 30 seconds of SIGTERM"
wait "$wallpaper_pid"
status=$?
[ "$status" -eq 0 ] || fail "SIGTERM ended the wallpaper with exit code $status, not 0"
echo "ok: one wallpaper per output, the plugged-in portrait output drawn at 360x480, then at 800x600"
