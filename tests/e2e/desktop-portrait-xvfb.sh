#!/usr/bin/env bash
# Each monitor's wallpaper is framed for that monitor: on a 3000x1920 Xvfb screen made of a
# 1920x1080 landscape monitor and a 1080x1920 portrait one, each window covers its monitor,
# each figure is centred on its own, and the portrait one gets the portrait framing (the
# figure fills a much smaller share of the monitor's height than on the landscape one).
# Exits 77 (skipped) when a tool is missing.
#
#   desktop-portrait-xvfb.sh WALLPAPER X11_TEST_WINDOW
set -uo pipefail
wallpaper=${1:?usage: desktop-portrait-xvfb.sh WALLPAPER X11_TEST_WINDOW}
source "$(dirname "$0")/xvfb-lib.sh"
need_tools Xvfb xwininfo xprop xrandr import convert

start_xvfb 3000x1920
xrandr --setmonitor wide 1920/508x1080/286+0+0 screen >/dev/null ||
    fail "xrandr cannot set the landscape monitor"
xrandr --setmonitor tall 1080/286x1920/508+1920+0 none >/dev/null ||
    fail "xrandr cannot set the portrait monitor"
write_quick_prefs "$tmp/prefs.xml"
start_bg wallpaper "$wallpaper" run --desktop --prefs "$tmp/prefs.xml"
alive() { running "${pids[wallpaper]}" || fail "the wallpaper exited"; }

"$wallpaper" outputs >"$tmp/outputs" || fail "wallpaper outputs failed"
grep -q -x 'tall 1080x1920+1920+0 portrait' "$tmp/outputs" ||
    fail "outputs does not list the portrait monitor: $(cat "$tmp/outputs")"

desktops() { for id in $(windows_of_type DESKTOP); do window_geometry "$id"; done | sort; }
placed() {
    alive
    desktops >"$tmp/desktops"
    [ "$(cat "$tmp/desktops")" = "$(printf '0,0 1920x1080\n1920,0 1080x1920')" ]
}
wait_for 60 placed || fail "the windows do not cover their monitors: $(cat "$tmp/desktops")"

# The figure's box on a monitor (crop WxH+X+0): centred, and filling a share of its height
# between LOW and HIGH.
framed() {
    local crop=$1 low=$2 high=$3 box
    box=$(convert "$tmp/screen.png" -crop "$crop" +repage -fuzz 25% -trim \
        -format '%w %h %X %Y %[fx:page.width] %[fx:page.height]' info: 2>/dev/null) || return 1
    echo "$box" >"$tmp/box-$crop"
    awk -v b="$box" -v low="$low" -v high="$high" 'BEGIN {
        split(b, v, " "); w = v[5]; h = v[6]
        cx = v[3] + v[1] / 2; cy = v[4] + v[2] / 2; share = v[2] / h
        exit !(v[1] > 50 && cx > w * 0.4 && cx < w * 0.6 && cy > h * 0.3 && cy < h * 0.7 &&
               share > low && share < high)
    }'
}
both_framed() {
    alive
    import -window root "$tmp/screen.png" 2>/dev/null || return 1
    framed 1920x1080+0+0 0.45 0.9 && framed 1080x1920+1920+0 0.22 0.45
}
wait_for 60 both_framed ||
    fail "not framed for their monitors: landscape $(cat "$tmp/box-1920x1080+0+0" 2>/dev/null)," \
        "portrait $(cat "$tmp/box-1080x1920+1920+0" 2>/dev/null) (WxH +X +Y monitor WxH)"
echo "landscape $(cat "$tmp/box-1920x1080+0+0"), portrait $(cat "$tmp/box-1080x1920+1920+0")"

kill -TERM "${pids[wallpaper]}"
wait "${pids[wallpaper]}"
status=$?
unset 'pids[wallpaper]'
[ "$status" -eq 0 ] || fail "SIGTERM ended the wallpaper with $status, not 0"
echo "ok: each monitor framed for its own size and orientation"
