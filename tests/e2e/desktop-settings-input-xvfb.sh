#!/usr/bin/env bash
# The desktop background's settings window takes clicks, the wheel and keys under a window
# manager (openbox, which keeps the stacking list the background follows to tell when it is
# covered), on one monitor or on two: a click on a trail colour writes the preference file,
# the wheel scrolls the panel, Escape closes the window and `ctl status` says so.
# Exits 77 (skipped) when a tool is missing.
#
#   desktop-settings-input-xvfb.sh WALLPAPER MONITORS    (MONITORS: 1 or 2)
set -uo pipefail
wallpaper=${1:?usage: desktop-settings-input-xvfb.sh WALLPAPER MONITORS}
monitors=${2:?usage: desktop-settings-input-xvfb.sh WALLPAPER MONITORS}
source "$(dirname "$0")/xvfb-lib.sh"
need_tools Xvfb xwininfo xprop xdotool xrandr openbox import compare

# Every monitor is 1024x768, so the settings window and its panel are laid out alike.
start_xvfb "$((1024 * monitors))x768"
if [ "$monitors" -eq 2 ]; then
    xrandr --setmonitor left 1024/270x768/203+0+0 screen >/dev/null ||
        fail "xrandr cannot set the left monitor"
    xrandr --setmonitor right 1024/270x768/203+1024+0 none >/dev/null ||
        fail "xrandr cannot set the right monitor"
fi
start_desktop_session
prefs="$tmp/prefs.xml"
write_quick_prefs "$prefs"
start_bg wallpaper "$wallpaper" run --desktop --prefs "$prefs"
alive() { running "${pids[wallpaper]}" || fail "the wallpaper exited"; }

ctl() { "$wallpaper" ctl "$@" >"$tmp/out" 2>"$tmp/err"; }
backgrounds() {
    alive
    [ "$(windows_of_type DESKTOP | wc -l)" -eq "$monitors" ] && ctl status &&
        [ "$(grep -c '"settingsOpen":false' "$tmp/out")" -eq "$monitors" ]
}
wait_for 120 backgrounds || fail "not $monitors desktop windows answering ctl: $(cat "$tmp/out")"

ctl settings || fail "ctl settings failed: $(cat "$tmp/err")"
settings_window() { windows_of_type NORMAL 'Live wallpaper settings' | head -n1; }
opened() { alive && [ -n "$(settings_window)" ]; }
wait_for 60 opened || fail "ctl settings opened no settings window"
settings=$(settings_window)
# The panel draws a frame or two after mapping; the window manager may still place it.
sleep 2
geometry=$(window_geometry "$settings")
left=${geometry%%,*}
top=${geometry#*,}
top=${top%% *}
echo "settings window $settings at $geometry"

# A click on a swatch of the trail colours grid (the panel's first control) picks that
# gradient, which the screen stores at once.
grep -q ColorGradient_key "$prefs" && fail "the preference file names a gradient already"
clicked() {
    alive
    xdotool mousemove "$((left + 280))" "$((top + 200))" click 1
    sleep 0.5
    grep -q ColorGradient_key "$prefs"
}
wait_for 20 clicked || fail "a click on a trail colour changed no preference: $(cat "$prefs")"
echo "clicked: $(grep ColorGradient_key "$prefs")"

# The wheel over the panel scrolls it: the window shows something else after.
shot() { import -window root -crop "560x600+$left+$top" "$1" 2>/dev/null; }
xdotool mousemove "$((left + 40))" "$((top + 400))"
sleep 1.5
shot "$tmp/before.png" || fail "no screenshot"
scrolled() {
    alive
    xdotool click --repeat 3 --delay 50 5
    sleep 0.5
    shot "$tmp/after.png" || return 1
    # compare prints the count of differing pixels on stderr (exit 1 when they differ).
    changed=$(compare -metric AE -fuzz 10% "$tmp/before.png" "$tmp/after.png" null: 2>&1)
    [ "${changed%%.*}" -gt 5000 ] 2>/dev/null
}
wait_for 20 scrolled || fail "the wheel did not scroll the panel ($changed pixels changed)"
echo "wheel: $changed pixels changed"

# One quick press, as a person taps it: down and up may fall between two of its frames.
xdotool windowfocus --sync "$settings" 2>/dev/null
xdotool key Escape
closed() { alive && [ -z "$(settings_window)" ]; }
wait_for 20 closed || fail "Escape did not close the settings window"
ctl status || fail "ctl status failed: $(cat "$tmp/err")"
grep -q '"settingsOpen":true' "$tmp/out" && fail "status says the settings are open: $(cat "$tmp/out")"
[ "$(grep -c '"settingsOpen":false' "$tmp/out")" -eq "$monitors" ] ||
    fail "status lacks settingsOpen false: $(cat "$tmp/out")"

kill -TERM "${pids[wallpaper]}"
wait "${pids[wallpaper]}"
status=$?
unset 'pids[wallpaper]'
[ "$status" -eq 0 ] || fail "SIGTERM ended the wallpaper with $status, not 0"
echo "ok: on $monitors monitor(s) under openbox a click, the wheel and Escape reached the settings window"
