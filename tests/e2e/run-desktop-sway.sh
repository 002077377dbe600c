#!/usr/bin/env bash
# `wallpaper run --desktop` on a headless sway (a layer-shell compositor): the output is listed,
# the wallpaper draws on its background layer and stays under a window (whose title bar plugin
# loads), a double click on it is the multi-tap that opens the settings screen in a window of
# its own, a fullscreen window over it stops its frames (no CPU) and leaving fullscreen brings
# them back, and SIGTERM ends it with exit code 0.
# Exits 77 (skipped) when sway, grim or ImageMagick are missing.
#
#   run-desktop-sway.sh WALLPAPER WAYLAND_CLICKS
set -uo pipefail

wallpaper=${1:?usage: run-desktop-sway.sh WALLPAPER WAYLAND_CLICKS}
clicks=${2:?usage: run-desktop-sway.sh WALLPAPER WAYLAND_CLICKS}
# Every window of the wallpaper's window mode floats in the top-left corner.
sway_config_extra='for_window [app_id="wallpaper"] floating enable, resize set 200 150, move position 0 0'
source "$(dirname "$0")/sway-session.sh"

outputs=$("$wallpaper" outputs 2>&1) || fail "wallpaper outputs failed: $outputs"
grep -q '^HEADLESS-1 640x480+0+0 landscape' <<<"$outputs" ||
    fail "wallpaper outputs does not list HEADLESS-1 as 640x480 at 0,0: $outputs"

# Frames follow the compositor's frame callbacks, but never faster than the frame-rate
# setting.
"$wallpaper" prefs --prefs "$tmp/prefs.xml" set FPS_key 12 >/dev/null ||
    fail "wallpaper prefs set FPS_key failed"
"$wallpaper" run --desktop --prefs "$tmp/prefs.xml" 2>"$tmp/wallpaper.stderr" &
wallpaper_pid=$!
kill_at_exit+=("$wallpaper_pid")

alive() { kill -0 "$wallpaper_pid" 2>/dev/null || fail "the wallpaper exited"; }
drawn() {
    alive
    local d
    d=$(output_deviation HEADLESS-1 240x240+200+120) || return 1
    echo "$d" >"$tmp/deviation"
    awk -v d="$d" 'BEGIN {exit !(d > 0.01)}'
}
wait_for 120 drawn || fail "the background stays flat (deviation $(cat "$tmp/deviation" 2>/dev/null))"
# One wallpaper process per output, under the one that was started.
background_pid=$(pgrep -P "$wallpaper_pid" | head -n1)
[ -n "$background_pid" ] || fail "no wallpaper process for the output"
tr '\0' ' ' <"/proc/$background_pid/cmdline" | grep -q -- "--output HEADLESS-1" ||
    fail "the output's wallpaper was not started for HEADLESS-1"
cp "$tmp/HEADLESS-1.png" "$tmp/before-window.png"
# The measured rate over the last second, from the running wallpaper itself.
fps() {
    "$wallpaper" ctl status >"$tmp/status" 2>&1 || return 1
    grep -o '"framesPerSecond":[0-9.]*' "$tmp/status" | cut -d: -f2
}
measured() {
    rate=$(fps) || return 1
    awk -v r="$rate" 'BEGIN {exit !(r > 0)}'
}
wait_for 10 measured || fail "no frame rate measured: $(cat "$tmp/status")"
sleep 1.5
rate=$(fps) || fail "ctl status failed: $(cat "$tmp/status")"
capped=$rate
awk -v r="$rate" 'BEGIN {exit !(r > 0 && r <= 13)}' ||
    fail "the background ran at $rate frames a second with the frame-rate setting at 12"
# Back to the default, which the running wallpaper follows: each tap of the double click
# below then falls in a frame of its own, even on a slow machine.
"$wallpaper" prefs --prefs "$tmp/prefs.xml" set FPS_key 60 >/dev/null ||
    fail "wallpaper prefs set FPS_key failed"
followed() { fps >/dev/null && grep -qF '"frameRateTarget":60' "$tmp/status"; }
wait_for 10 followed || fail "the background did not follow the frame-rate edit: $(cat "$tmp/status")"

# A window over the background: it is drawn above the wallpaper, which goes on around it.
# It asks SDL for the title bar it draws itself on compositors that draw none (GNOME), so
# the decoration plugin must load.
SDL_VIDEO_WAYLAND_PREFER_LIBDECOR=1 \
    "$wallpaper" run --size 200x150 --prefs "$tmp/window-prefs.xml" 2>"$tmp/window.stderr" &
window_pid=$!
kill_at_exit+=("$window_pid")
window_shown() {
    kill -0 "$window_pid" 2>/dev/null || fail "the window exited"
    # Not grep -q: it could end before swaymsg has written the whole tree, and pipefail
    # takes swaymsg's SIGPIPE for "not shown".
    swaymsg -t get_tree 2>/dev/null | grep '"name": "Live wallpaper"' >/dev/null
}
wait_for 60 window_shown || fail "the window did not open"
grep -q 'libdecor/plugins-1/libdecor-cairo.so' "/proc/$window_pid/maps" ||
    fail "the window's title bar plugin (libdecor-0-plugin-1-cairo) did not load"
sleep 1
grim "$tmp/screen.png" || fail "grim cannot take a screenshot"
convert "$tmp/before-window.png" -crop 200x150+0+0 +repage "$tmp/corner-before.png"
convert "$tmp/screen.png" -crop 200x150+0+0 +repage "$tmp/corner-after.png"
corner=$(compare -metric AE -fuzz 5% "$tmp/corner-before.png" "$tmp/corner-after.png" null: 2>&1 |
    cut -d' ' -f1)
corner=${corner%%.*}
[ "${corner:-0}" -gt 3000 ] || fail "the window's corner looks like the bare background ($corner pixels differ)"
wait_for 30 drawn || fail "the background beside the window stopped showing the wallpaper"

# A double click on the background is the multi-tap that opens the settings screen, in an
# ordinary window above the others; closing it leaves the background running.
"$clicks" 320 400 640 480 2 120 || fail "the virtual pointer could not click"
settings_shown() { alive; swaymsg -t get_tree 2>/dev/null | grep '"name": "Live wallpaper settings"' >/dev/null; }
wait_for 30 settings_shown || fail "the double click on the background did not open the settings window"
swaymsg '[title="settings"] kill' >/dev/null || fail "swaymsg kill failed"
settings_closed() { alive; ! settings_shown; }
wait_for 10 settings_closed || fail "the settings window did not close"

# Covered by a fullscreen window the background gets no frame callbacks: no frames, no CPU.
cpu_ticks() {
    kill -0 "$background_pid" 2>/dev/null || fail "the output's wallpaper exited"
    awk '{print $14 + $15}' "/proc/$background_pid/stat"
}
swaymsg '[title="^Live wallpaper$"] fullscreen enable' >/dev/null || fail "swaymsg fullscreen failed"
sleep 1.5 # the last frame in flight, then the wallpaper notices its callback stays away
before=$(cpu_ticks)
sleep 3
covered=$(($(cpu_ticks) - before))
[ "$covered" -le 1 ] || fail "covered, the background still used $covered CPU ticks in 3 s"
# It counts itself hidden, which it told the scene as the host's visibility event.
"$wallpaper" ctl status >"$tmp/status" 2>&1 || fail "ctl status failed: $(cat "$tmp/status")"
grep -qF '"pausedBy":["hidden"]' "$tmp/status" ||
    fail "covered, the background does not report itself hidden: $(cat "$tmp/status")"

swaymsg '[title="^Live wallpaper$"] fullscreen disable' >/dev/null || fail "swaymsg fullscreen failed"
before=$(cpu_ticks)
resumed() { [ $(($(cpu_ticks) - before)) -ge 10 ]; }
wait_for 10 resumed || fail "the background did not draw again after the fullscreen window left"

kill -TERM "$wallpaper_pid"
exited() { ! kill -0 "$wallpaper_pid" 2>/dev/null; }
wait_for 30 exited || fail "the wallpaper did not end within 30 seconds of SIGTERM"
wait "$wallpaper_pid"
status=$?
wallpaper_pid=""
[ "$status" -eq 0 ] || fail "SIGTERM ended the wallpaper with exit code $status, not 0"
echo "ok: drawn (deviation $(cat "$tmp/deviation")) at $capped fps (setting 12)," \
    "under a window ($corner pixels differ)," \
    "double click opened the settings window, $covered CPU ticks in 3 s covered, exit 0 on SIGTERM"
