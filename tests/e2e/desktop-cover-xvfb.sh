#!/usr/bin/env bash
# The desktop background pauses while windows hide it, under a window manager with a
# compositor (where X11 no longer reports coverage itself): a fullscreen window over it
# brings its CPU time to nothing over 5 s, and closing it brings the frames back; two
# undecorated windows that together cover the screen pause it too, and so does the screen
# saver. A mode change of the monitor is followed without a restart. Its wallpaper ends with
# a supervisor that was killed. Exits 77 (skipped) when
# a tool is missing.
#
#   desktop-cover-xvfb.sh WALLPAPER X11_TEST_WINDOW
set -uo pipefail
wallpaper=${1:?usage: desktop-cover-xvfb.sh WALLPAPER X11_TEST_WINDOW}
cover=${2:?usage: desktop-cover-xvfb.sh WALLPAPER X11_TEST_WINDOW}
source "$(dirname "$0")/xvfb-lib.sh"
need_tools Xvfb xwininfo xprop xset xrandr xcompmgr openbox import compare

# CPU ticks (1/100 s) allowed over the 5 s covered: waking for the window manager's events.
idle_ticks=5
# ...and at least this many over 2 s while it draws at 15 frames a second.
busy_ticks=10

start_xvfb 800x600
start_desktop_session composited
write_quick_prefs "$tmp/prefs.xml"
start_bg wallpaper "$wallpaper" run --desktop --prefs "$tmp/prefs.xml"
alive() { running "${pids[wallpaper]}" || fail "the wallpaper exited"; }

child() { alive && [ -n "$(wallpaper_on "${pids[wallpaper]}" screen)" ]; }
wait_for 60 child || fail "no wallpaper process for the monitor \"screen\""
pid=$(wallpaper_on "${pids[wallpaper]}" screen)
shown() { alive && [ -n "$(windows_of_type DESKTOP)" ]; }
wait_for 60 shown || fail "no desktop window"

drawing() {
    local ticks
    ticks=$(cpu_over "$pid" 2) || fail "the monitor's wallpaper ended"
    echo "$ticks" >"$tmp/ticks"
    [ "$ticks" -ge "$busy_ticks" ]
}
wait_for 30 drawing || fail "the uncovered wallpaper used only $(cat "$tmp/ticks") ticks in 2 s"
echo "drawing: $(cat "$tmp/ticks") ticks in 2 s"

# Covered: the first moments may finish a frame, then nothing for SECONDS.
check_paused() {
    local what=$1 seconds=$2 ticks
    sleep 1
    ticks=$(cpu_over "$pid" "$seconds") || fail "the monitor's wallpaper ended"
    [ "$ticks" -le "$idle_ticks" ] || fail "$what: $ticks ticks in $seconds s, not <= $idle_ticks"
    echo "$what: $ticks ticks in $seconds s"
}
check_resumed() {
    local what=$1
    wait_for 20 drawing || fail "$what: only $(cat "$tmp/ticks") ticks in 2 s"
    import -window root "$tmp/a.png" && sleep 0.5 && import -window root "$tmp/b.png" ||
        fail "no screenshot"
    local diff
    diff=$(compare -metric AE "$tmp/a.png" "$tmp/b.png" null: 2>&1)
    [ "${diff%% *}" != 0 ] || fail "$what: the picture stands still"
    echo "$what: $(cat "$tmp/ticks") ticks in 2 s, $diff pixels changed in 0.5 s"
}

start_bg fullscreen "$cover" 100 100 300 200 fullscreen
check_paused "under a fullscreen window" 5
kill "${pids[fullscreen]}"
check_resumed "fullscreen window closed"

start_bg left "$cover" 0 0 400 600 undecorated
start_bg right "$cover" 400 0 400 600 undecorated
check_paused "under two windows side by side" 3
kill "${pids[right]}"
check_resumed "one of them closed"
kill "${pids[left]}"

xset s activate
check_paused "while the screen saver blanks the screen" 3
xset s reset
check_resumed "screen saver off"

# The monitor changes mode: the wallpaper's window follows it without a restart.
xrandr --newmode 640x480 0 640 0 0 0 480 0 0 0 >/dev/null 2>&1
xrandr --addmode screen 640x480 >/dev/null 2>&1
xrandr --output screen --mode 640x480 >/dev/null || fail "xrandr cannot change the mode"
followed() { alive && window_geometry "$(windows_of_type DESKTOP | head -n1)" | grep -q -x '0,0 640x480'; }
wait_for 20 followed || fail "the desktop window did not follow the monitor to 640x480"
[ "$(wallpaper_on "${pids[wallpaper]}" screen)" = "$pid" ] || fail "the mode change restarted it"
echo "followed the monitor to 640x480"

kill -TERM "${pids[wallpaper]}"
wait "${pids[wallpaper]}"
status=$?
unset 'pids[wallpaper]'
[ "$status" -eq 0 ] || fail "SIGTERM ended the wallpaper with $status, not 0"

# A supervisor killed outright leaves no wallpaper behind.
start_bg wallpaper "$wallpaper" run --desktop --prefs "$tmp/prefs.xml"
wait_for 60 child || fail "no wallpaper process for the monitor \"screen\" the second time"
pid=$(wallpaper_on "${pids[wallpaper]}" screen)
kill -KILL "${pids[wallpaper]}"
wait "${pids[wallpaper]}" 2>/dev/null
unset 'pids[wallpaper]'
orphan_gone() { ! running "$pid"; }
wait_for 20 orphan_gone || { kill -KILL "$pid"; fail "the wallpaper outlived its killed supervisor"; }
echo "ok: paused while covered, resumed when uncovered, exit 0, no orphan"
