#!/usr/bin/env bash
# Theme rotation happens once for all monitors: with a one-second theme timer and two
# monitors, only one wallpaper writes the preference file (seen by tracing its renames);
# when a fullscreen window hides that one, the other takes the rotation over. Exits 77
# (skipped) when a tool is missing or tracing is not allowed here.
#
#   desktop-themes-xvfb.sh WALLPAPER X11_TEST_WINDOW
set -uo pipefail
wallpaper=${1:?usage: desktop-themes-xvfb.sh WALLPAPER X11_TEST_WINDOW}
cover=${2:?usage: desktop-themes-xvfb.sh WALLPAPER X11_TEST_WINDOW}
source "$(dirname "$0")/xvfb-lib.sh"
need_tools Xvfb xwininfo xprop xrandr openbox strace

start_xvfb 2560x720
xrandr --setmonitor left 1280/339x720/190+0+0 screen >/dev/null || fail "xrandr: left monitor"
xrandr --setmonitor right 1280/339x720/190+1280+0 none >/dev/null || fail "xrandr: right monitor"
start_desktop_session
cat >"$tmp/prefs.xml" <<'XML'
<?xml version='1.0' encoding='utf-8' standalone='yes' ?>
<map>
    <string name="FPS_key">15</string>
    <string name="RandomTimer_key">1</string>
    <boolean name="RandomColorGradient_key" value="true" />
</map>
XML
start_bg wallpaper "$wallpaper" run --desktop --prefs "$tmp/prefs.xml"
supervisor=${pids[wallpaper]}
alive() { running "$supervisor" || fail "the wallpaper exited"; }
both() { alive && [ -n "$(wallpaper_on "$supervisor" left)" ] &&
    [ -n "$(wallpaper_on "$supervisor" right)" ] && [ "$(windows_of_type DESKTOP | wc -l)" = 2 ]; }
wait_for 60 both || fail "not one wallpaper per monitor"
declare -A pid=([left]=$(wallpaper_on "$supervisor" left) [right]=$(wallpaper_on "$supervisor" right))
sleep 2 # past loading, when every wallpaper writes what it read

# How often each wallpaper replaced the preference file within 4 s: sets writes[left] and
# writes[right].
declare -A writes=()
count_writes() {
    local name
    for name in left right; do
        rm -f "$tmp/trace-$name"
        timeout -s INT 4 strace -f -qq -e trace=rename -o "$tmp/trace-$name" -p "${pid[$name]}" \
            2>"$tmp/strace-$name.log" &
    done
    sleep 4.5
    if grep -q -i "not permitted" "$tmp"/strace-*.log; then
        echo "skipped: tracing processes is not allowed here ($(head -n1 "$tmp/strace-left.log"))"
        exit 77
    fi
    for name in left right; do
        writes[$name]=$(grep -c 'prefs.xml"' "$tmp/trace-$name" 2>/dev/null)
    done
    echo "$1: left wrote ${writes[left]} times, right ${writes[right]} times in 4 s"
}

count_writes "both shown"
if [ "${writes[left]}" -gt 0 ] && [ "${writes[right]}" -eq 0 ]; then
    writer=left other=right x=100
elif [ "${writes[right]}" -gt 0 ] && [ "${writes[left]}" -eq 0 ]; then
    writer=right other=left x=1380
else
    fail "not exactly one wallpaper rotates the themes"
fi

start_bg fullscreen "$cover" "$x" 100 400 300 fullscreen
sleep 2
count_writes "$writer covered"
[ "${writes[$writer]}" -eq 0 ] || fail "the hidden $writer wallpaper still writes the themes"
[ "${writes[$other]}" -gt 0 ] || fail "the shown $other wallpaper did not take the rotation over"

kill -TERM "$supervisor"
wait "$supervisor"
status=$?
unset 'pids[wallpaper]'
[ "$status" -eq 0 ] || fail "SIGTERM ended the wallpaper with $status, not 0"
echo "ok: one wallpaper rotates the themes at a time, a shown one"
