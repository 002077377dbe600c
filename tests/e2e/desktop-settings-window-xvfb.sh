#!/usr/bin/env bash
# The settings screen of the desktop background is a window of its own: a double click on
# the background opens an ordinary (normal-type) window above the desktop window, Escape in
# it closes it, and the wallpaper goes on. Exits 77 (skipped) when a tool is missing.
#
#   desktop-settings-window-xvfb.sh WALLPAPER
set -uo pipefail
wallpaper=${1:?usage: desktop-settings-window-xvfb.sh WALLPAPER}
source "$(dirname "$0")/xvfb-lib.sh"
need_tools Xvfb xwininfo xprop xdotool

start_xvfb 1024x768
start_bg wallpaper "$wallpaper" run --desktop --prefs "$tmp/prefs.xml"
alive() { running "${pids[wallpaper]}" || fail "the wallpaper exited"; }

desktop_shown() { alive && [ -n "$(windows_of_type DESKTOP)" ]; }
wait_for 120 desktop_shown || fail "no desktop window"
desktop=$(windows_of_type DESKTOP | head -n1)

settings_window() { windows_of_type NORMAL 'Live wallpaper settings' | head -n1; }
# A double click is the multi-tap; on a slow machine two clicks may land in one frame, so
# it is repeated until the window shows.
opened() {
    alive
    [ -n "$(settings_window)" ] && return 0
    # Away from where the settings window opens, so a repeat never clicks into it.
    xdotool mousemove 100 700 click --repeat 2 --delay 120 1
    sleep 1
    [ -n "$(settings_window)" ]
}
wait_for 120 opened || fail "a double click on the background opened no settings window"
settings=$(settings_window)

# Above the desktop window: earlier in xwininfo's list of the root's children (top first).
order=$(xwininfo -root -children | awk '/^ +0x/ {print $1}')
below=$(echo "$order" | grep -n -x "$desktop" | cut -d: -f1)
above=$(echo "$order" | grep -n -x "$settings" | cut -d: -f1)
[ "$above" -lt "$below" ] || fail "the settings window is below the desktop window"
geometry=$(window_geometry "$settings")
echo "settings window $settings at $geometry"

closed() {
    alive
    [ -z "$(settings_window)" ] && return 0
    xdotool windowfocus --sync "$settings" key Escape 2>/dev/null
    sleep 0.5
    [ -z "$(settings_window)" ]
}
wait_for 60 closed || fail "Escape did not close the settings window"
sleep 1
alive
[ -n "$(windows_of_type DESKTOP)" ] || fail "the desktop window went with the settings window"

kill -TERM "${pids[wallpaper]}"
wait "${pids[wallpaper]}"
status=$?
unset 'pids[wallpaper]'
[ "$status" -eq 0 ] || fail "SIGTERM ended the wallpaper with $status, not 0"
echo "ok: settings window opened above the desktop window, closed on Escape, exit 0"
