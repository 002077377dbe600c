#!/usr/bin/env bash
# The desktop background on two monitors (two RandR monitors on one 3840x1080 Xvfb screen,
# under a window manager and a compositor): a wallpaper process per monitor, each window
# 1920x1080 on its monitor with the figure centred on it (checked in a screenshot); a
# fullscreen window on one pauses only that one; a crashed one is restarted and given up on
# after a second crash within 10 s; a monitor removed ends its wallpaper, one added gets a
# new one; SIGTERM ends all, with exit code 0.
# Exits 77 (skipped) when a tool is missing. With WP_SCREENSHOT set, the two-monitor
# screenshot is copied there.
#
#   desktop-monitors-xvfb.sh WALLPAPER X11_TEST_WINDOW
set -uo pipefail
wallpaper=${1:?usage: desktop-monitors-xvfb.sh WALLPAPER X11_TEST_WINDOW}
cover=${2:?usage: desktop-monitors-xvfb.sh WALLPAPER X11_TEST_WINDOW}
source "$(dirname "$0")/xvfb-lib.sh"
need_tools Xvfb xwininfo xprop xrandr xcompmgr openbox import convert

idle_ticks=5  # CPU ticks (1/100 s) a covered wallpaper may use over 3 s
busy_ticks=10 # ...and at least this many over 2 s while it draws

start_xvfb 3840x1080
xrandr --setmonitor left 1920/508x1080/286+0+0 screen >/dev/null ||
    fail "xrandr cannot set the left monitor"
xrandr --setmonitor right 1920/508x1080/286+1920+0 none >/dev/null ||
    fail "xrandr cannot set the right monitor"
start_desktop_session composited
write_quick_prefs "$tmp/prefs.xml"
start_bg wallpaper "$wallpaper" run --desktop --prefs "$tmp/prefs.xml"
supervisor=${pids[wallpaper]}
alive() { running "$supervisor" || fail "the wallpaper exited"; }

# "X,Y WxH" of every desktop window, sorted.
desktops() { for id in $(windows_of_type DESKTOP); do window_geometry "$id"; done | sort; }
two_desktops() {
    alive
    desktops >"$tmp/desktops"
    [ "$(cat "$tmp/desktops")" = "$(printf '0,0 1920x1080\n1920,0 1920x1080')" ]
}
wait_for 60 two_desktops || fail "not one 1920x1080 desktop window per monitor: $(cat "$tmp/desktops")"
left=$(wallpaper_on "$supervisor" left)
right=$(wallpaper_on "$supervisor" right)
[ -n "$left" ] && [ -n "$right" ] || fail "not one wallpaper process per monitor"

# The figure's bounding box on each monitor: centred on it, not on the seam between them.
centred() {
    local x=$1 box
    box=$(convert "$tmp/screen.png" -crop "1920x1080+$x+0" +repage -fuzz 25% -trim \
        -format '%w %h %X %Y' info: 2>/dev/null) || return 1
    echo "$box" >"$tmp/box-$x"
    awk -v b="$box" 'BEGIN {
        split(b, v, " "); cx = v[3] + v[1] / 2; cy = v[4] + v[2] / 2
        exit !(v[1] > 100 && v[2] > 100 && v[1] < 1900 && cx > 960 - 192 && cx < 960 + 192 &&
               cy > 540 - 216 && cy < 540 + 216)
    }'
}
both_centred() {
    alive
    import -window root "$tmp/screen.png" 2>/dev/null || return 1
    centred 0 && centred 1920
}
wait_for 60 both_centred ||
    fail "the figures are not centred on their monitors: left $(cat "$tmp/box-0" 2>/dev/null)," \
        "right $(cat "$tmp/box-1920" 2>/dev/null) (WxH +X +Y)"
echo "figures: left $(cat "$tmp/box-0"), right $(cat "$tmp/box-1920") (WxH +X +Y)"
[ -n "${WP_SCREENSHOT:-}" ] && cp "$tmp/screen.png" "$WP_SCREENSHOT"

busy() {
    local ticks
    ticks=$(cpu_over "$1" 2) || fail "the wallpaper $1 ended"
    echo "$ticks" >"$tmp/ticks-$1"
    [ "$ticks" -ge "$busy_ticks" ]
}
start_bg fullscreen "$cover" 200 200 400 300 fullscreen
sleep 1
ticks=$(cpu_over "$left" 3) || fail "the left wallpaper ended"
[ "$ticks" -le "$idle_ticks" ] ||
    fail "under a fullscreen window the left wallpaper used $ticks ticks in 3 s"
busy "$right" || fail "the uncovered right wallpaper used only $(cat "$tmp/ticks-$right") ticks"
echo "left covered: $ticks ticks in 3 s; right: $(cat "$tmp/ticks-$right") ticks in 2 s"
kill "${pids[fullscreen]}"
wait_for 20 busy "$left" || fail "the left wallpaper did not resume"

# A monitor removed: its wallpaper ends, the other goes on; added back: a new one.
xrandr --delmonitor right >/dev/null
gone() { alive && [ -z "$(wallpaper_on "$supervisor" right)" ] && ! running "$right"; }
wait_for 20 gone || fail "the right wallpaper did not end with its monitor"
xrandr --setmonitor right 1920/508x1080/286+1920+0 none >/dev/null
back() { alive && [ -n "$(wallpaper_on "$supervisor" right)" ]; }
wait_for 20 back || fail "no wallpaper for the monitor added back"

right=$(wallpaper_on "$supervisor" right)

# A wallpaper that crashes is restarted; crashing again within 10 s, it is given up on,
# and the other monitor's goes on.
kill -KILL "$left"
restarted() { alive && [ -n "$(wallpaper_on "$supervisor" left)" ] &&
    [ "$(wallpaper_on "$supervisor" left)" != "$left" ]; }
wait_for 10 restarted || fail "the crashed left wallpaper was not restarted"
grep -q "the wallpaper on left was killed; restarting it" "$tmp/wallpaper.log" ||
    fail "the restart was not reported"
kill -KILL "$(wallpaper_on "$supervisor" left)"
given_up() { alive && grep -q "giving up on that monitor" "$tmp/wallpaper.log"; }
wait_for 10 given_up || fail "two crashes within 10 s did not give up on the monitor"
sleep 1
[ -z "$(wallpaper_on "$supervisor" left)" ] || fail "a wallpaper was started again on left"
[ "$(wallpaper_on "$supervisor" right)" = "$right" ] || fail "the right wallpaper was restarted"
echo "crash restarted, second crash given up on: $(grep -c . "$tmp/wallpaper.log") lines said"

kill -TERM "$supervisor"
wait "$supervisor"
status=$?
unset 'pids[wallpaper]'
[ "$status" -eq 0 ] || fail "SIGTERM ended the wallpaper with $status, not 0"
[ -z "$(pgrep -P "$supervisor")" ] || fail "wallpaper processes outlived the supervisor"
echo "ok: a wallpaper per monitor, centred on it, paused alone, following the monitors"
