#!/usr/bin/env bash
# `run --desktop --prefs-per-monitor` on two monitors (two RandR monitors on one Xvfb screen,
# under a window manager): each monitor's wallpaper reads and writes its own file beside the
# preference file (prefs.left.xml, prefs.right.xml), made from it the first time; an edit of
# one file changes only that monitor; `ctl --output right settings` opens the settings
# window of the right monitor's wallpaper, on that monitor; `ctl --output NOPE` names the
# monitors that have a wallpaper. Exits 77 (skipped) when a tool is missing.
#
#   desktop-prefs-per-monitor-xvfb.sh WALLPAPER
set -uo pipefail
wallpaper=${1:?usage: desktop-prefs-per-monitor-xvfb.sh WALLPAPER}
source "$(dirname "$0")/xvfb-lib.sh"
need_tools Xvfb xwininfo xprop xrandr openbox

start_xvfb 3840x1080
xrandr --setmonitor left 1920/508x1080/286+0+0 screen >/dev/null ||
    fail "xrandr cannot set the left monitor"
xrandr --setmonitor right 1920/508x1080/286+1920+0 none >/dev/null ||
    fail "xrandr cannot set the right monitor"
start_desktop_session
write_quick_prefs "$tmp/prefs.xml"
"$wallpaper" prefs --prefs "$tmp/prefs.xml" set ColorGradient_key 5 >/dev/null ||
    fail "cannot store the main file's gradient"
main_before=$(cat "$tmp/prefs.xml")
start_bg wallpaper "$wallpaper" run --desktop --prefs "$tmp/prefs.xml" --prefs-per-monitor
supervisor=${pids[wallpaper]}
alive() { kill -0 "$supervisor" 2>/dev/null || fail "the wallpaper exited"; }

# ctl MONITOR COMMAND: the answer in $tmp/out.
ctl() { "$wallpaper" ctl --output "$1" "$2" >"$tmp/out" 2>"$tmp/err"; }
field() { # MONITOR JQ-LIKE-KEY: one value of the monitor's status, by python
    ctl "$1" status || return 1
    python3 -c 'import json, sys; s = json.load(open(sys.argv[1]))
for k in sys.argv[2].split("."): s = s[k]
print(s)' "$tmp/out" "$2"
}
answering() { alive && ctl left status && ctl right status; }
wait_for 120 answering || fail "the two wallpapers never answered: $(cat "$tmp/err")"

for monitor in left right; do
    [ "$(field "$monitor" preferenceFile)" = "$tmp/prefs.$monitor.xml" ] ||
        fail "$monitor reads $(field "$monitor" preferenceFile), not its own file"
    [ "$("$wallpaper" prefs --prefs "$tmp/prefs.$monitor.xml" get ColorGradient_key)" = 5 ] ||
        fail "$monitor's file was not made from the main one"
    [ "$(field "$monitor" theme.gradient)" = 5 ] || fail "$monitor does not show gradient 5"
done

# An edit of the right monitor's file reaches the right monitor only.
"$wallpaper" prefs --prefs "$tmp/prefs.right.xml" set ColorGradient_key 9 >/dev/null ||
    fail "cannot edit the right monitor's file"
right_changed() { [ "$(field right theme.gradient)" = 9 ]; }
wait_for 30 right_changed || fail "the right monitor did not follow its file"
[ "$(field left theme.gradient)" = 5 ] || fail "the left monitor followed the right one's file"

# The settings window of the right monitor's wallpaper, on the right monitor.
ctl right settings || fail "ctl --output right settings: $(cat "$tmp/err")"
settings_window() { windows_of_type NORMAL 'Live wallpaper settings' | head -n1; }
opened() { alive && [ -n "$(settings_window)" ]; }
wait_for 60 opened || fail "ctl --output right settings opened no settings window"
window=$(settings_window)
right_pid=$(wallpaper_on "$supervisor" right)
owner=$(xprop -id "$window" _NET_WM_PID | awk '{print $NF}')
[ "$owner" = "$right_pid" ] || fail "the settings window is process $owner's, not the right wallpaper's ($right_pid)"
x=$(window_geometry "$window" | cut -d, -f1)
[ "$x" -ge 1920 ] || fail "the right monitor's settings window is at x $x, off its monitor"
[ "$(field right settingsOpen)" = True ] || fail "right says its settings are closed"
[ "$(field left settingsOpen)" = False ] || fail "left says its settings are open"

# A monitor without a wallpaper: the answer names those that have one.
ctl NOPE status && fail "ctl --output NOPE succeeded"
grep -qF "monitor NOPE; the monitors with one are left and right" "$tmp/err" ||
    fail "ctl --output NOPE says: $(cat "$tmp/err")"

[ "$(cat "$tmp/prefs.xml")" = "$main_before" ] || fail "the main preference file was changed"
kill -TERM "$supervisor"
wait "$supervisor"
status=$?
unset 'pids[wallpaper]'
[ "$status" -eq 0 ] || fail "SIGTERM ended the wallpaper with $status, not 0"
echo "ok: each monitor its own settings file, made from the main one; its own settings window"
