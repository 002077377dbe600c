#!/usr/bin/env bash
# The Wayland background on sway, a tiling compositor, configured as sway ships (a
# background of its own through swaybg): the wallpaper says at start-up that swaybg covers
# it and what to change, and the change shows it; its settings window floats at its own
# size; a tiled window hiding the output pauses it (no frames, no CPU) while sway still
# sends it frame callbacks, the same window floating small lets it draw, and closing the
# window resumes it.
# Exits 77 (skipped) when sway, grim or ImageMagick are missing.
#
#   desktop-tiling-sway.sh WALLPAPER
set -uo pipefail

wallpaper=${1:?usage: desktop-tiling-sway.sh WALLPAPER}
sway_config_extra='output * bg #ff0000 solid_color'
source "$(dirname "$0")/sway-session.sh"

pixel() {
    grim -o HEADLESS-1 "$tmp/screen.png" 2>/dev/null &&
        convert "$tmp/screen.png" -format '%[hex:p{320,240}]' info:
}
swaybg_shown() { [ "$(pixel)" = FF0000 ]; }
wait_for 60 swaybg_shown || fail "sway's own background did not show"

"$wallpaper" prefs --prefs "$tmp/prefs.xml" set FPS_key 15 >/dev/null ||
    fail "wallpaper prefs set FPS_key failed"
"$wallpaper" run --desktop --prefs "$tmp/prefs.xml" 2>"$tmp/wallpaper.stderr" &
wallpaper_pid=$!
kill_at_exit+=("$wallpaper_pid")
alive() { kill -0 "$wallpaper_pid" 2>/dev/null || fail "the wallpaper exited"; }
status() { "$wallpaper" ctl status >"$tmp/status" 2>&1; }
drawing() {
    alive
    status && grep -q '"paused":false' "$tmp/status" &&
        ! grep -q '"framesPerSecond":0\.0' "$tmp/status"
}
paused() {
    alive
    status && grep -qF '"pausedBy":["hidden"]' "$tmp/status" &&
        grep -q '"framesPerSecond":0\.0' "$tmp/status"
}
wait_for 120 drawing || fail "the background does not draw: $(cat "$tmp/status")"
grep -qF 'swaybg_command -' "$tmp/wallpaper.stderr" ||
    fail "the wallpaper did not say that swaybg covers it"
[ "$(grep -c 'swaybg' "$tmp/wallpaper.stderr")" -eq 1 ] ||
    fail "the wallpaper said it more than once: $(cat "$tmp/wallpaper.stderr")"

# What it advises shows the wallpaper.
echo 'swaybg_command -' >>"$tmp/sway.config"
swaymsg reload >/dev/null || fail "swaymsg reload failed"
wallpaper_shown() {
    alive
    local d
    d=$(output_deviation HEADLESS-1 240x240+200+120) || return 1
    echo "$d" >"$tmp/deviation"
    awk -v d="$d" 'BEGIN {exit !(d > 0.01)}'
}
wait_for 60 wallpaper_shown ||
    fail "with swaybg off the screen stays flat (deviation $(cat "$tmp/deviation" 2>/dev/null))"

# The settings window floats at its own size instead of being tiled over the output.
"$wallpaper" ctl settings >/dev/null 2>&1 || fail "ctl settings failed"
# "TYPE WIDTH HEIGHT" of the settings window: each node's own rect comes first in it.
settings_rect() {
    alive
    swaymsg -t get_tree 2>/dev/null | awk '
        /"type":/ {type = $2; gsub(/[",]/, "", type); own = 1}
        own && /"rect": \{/ {inside = 1; next}
        inside && /"width":/ {width = $2 + 0}
        inside && /"height":/ {height = $2 + 0}
        inside && /\}/ {inside = 0; own = 0}
        /"name": "Live wallpaper settings"/ {print type, width, height}' >"$tmp/settings" &&
        [ -s "$tmp/settings" ]
}
wait_for 30 settings_rect || fail "ctl settings opened no settings window"
read -r floating width height <"$tmp/settings"
[ "$floating" = floating_con ] || fail "the settings window is tiled, not floating ($width x $height)"
[ "$width" -lt 640 ] && [ "$height" -lt 480 ] ||
    fail "the settings window fills the output: $width x $height"
swaymsg '[title="^Live wallpaper settings$"] kill' >/dev/null || fail "swaymsg kill failed"
settings_closed() { alive && status && grep -q '"settingsOpen":false' "$tmp/status"; }
wait_for 30 settings_closed || fail "the settings window did not close: $(cat "$tmp/status")"
wait_for 30 drawing || fail "the background does not draw again: $(cat "$tmp/status")"

background_pid=$(pgrep -P "$wallpaper_pid" | head -n1)
[ -n "$background_pid" ] || fail "no wallpaper process for the output"
cpu_ticks() {
    kill -0 "$background_pid" 2>/dev/null || fail "the output's wallpaper exited"
    awk '{sub(/^.*\) /, ""); print $12 + $13}' "/proc/$background_pid/stat"
}

# A window tiled over the whole output: sway still draws the background layer under it.
"$wallpaper" run --size 200x150 --prefs "$tmp/window-prefs.xml" 2>"$tmp/window.stderr" &
window_pid=$!
kill_at_exit+=("$window_pid")
wait_for 60 paused || fail "under a tiled window the background still draws: $(cat "$tmp/status")"
sleep 0.5
before=$(cpu_ticks)
sleep 3
idle=$(($(cpu_ticks) - before))
[ "$idle" -le 2 ] || fail "under a tiled window the background used $idle CPU ticks in 3 s"

# Floating at its own size the window leaves most of the output to see.
swaymsg '[title="^Live wallpaper$"] floating enable' >/dev/null || fail "swaymsg floating failed"
wait_for 30 drawing || fail "beside a small floating window the background is paused: $(cat "$tmp/status")"
swaymsg '[title="^Live wallpaper$"] floating disable' >/dev/null || fail "swaymsg floating failed"
wait_for 30 paused || fail "tiled again, the window did not pause the background: $(cat "$tmp/status")"

swaymsg '[title="^Live wallpaper$"] kill' >/dev/null || fail "swaymsg kill failed"
wait_for 30 drawing || fail "the window closed, the background did not draw again: $(cat "$tmp/status")"

kill -TERM "$wallpaper_pid"
exited() { ! kill -0 "$wallpaper_pid" 2>/dev/null; }
wait_for 30 exited || fail "the wallpaper did not end within 30 seconds of SIGTERM"
wait "$wallpaper_pid"
code=$?
wallpaper_pid=""
[ "$code" -eq 0 ] || fail "SIGTERM ended the wallpaper with exit code $code, not 0"
echo "ok: said swaybg covers it, shown with swaybg off, settings floating at ${width}x$height," \
    "paused under a tiled window ($idle CPU ticks in 3 s), drawn beside it floating, resumed"
