#!/usr/bin/env bash
# `wallpaper run --desktop` under KDE Plasma's compositor (kwin_wayland on a virtual
# framebuffer, with its own buses and XDG folders, see kwin-session.sh): the layer-shell
# background shows the figure centred on the monitor and stays below an ordinary window.
# Screenshots come from KWin's own ScreenShot2 service. Exits 77 (skipped) when KWin or the
# other tools are missing.
#
#   run-desktop-kwin.sh WALLPAPER KWIN_SCREENSHOT
set -uo pipefail

wallpaper=${1:?usage: run-desktop-kwin.sh WALLPAPER KWIN_SCREENSHOT}
shooter=${2:?usage: run-desktop-kwin.sh WALLPAPER KWIN_SCREENSHOT}
source "$(dirname "$0")/kwin-session.sh"

outputs=$("$wallpaper" outputs 2>&1) || fail "wallpaper outputs failed: $outputs"
monitor=$(awk 'NR == 1 {print $1}' <<<"$outputs")
grep -q '1024x640+0+0' <<<"$outputs" || fail "wallpaper outputs does not list the 1024x640 monitor: $outputs"

"$wallpaper" run --desktop --prefs "$tmp/prefs.xml" 2>"$tmp/wallpaper.stderr" &
wallpaper_pid=$!
kill_at_exit+=("$wallpaper_pid")
centred() {
    kill -0 "$wallpaper_pid" 2>/dev/null || fail "the wallpaper exited"
    shot screen || return 1
    local box
    box=$(convert "$tmp/screen.png" -colorspace Gray -threshold 25% -trim \
        -format '%w %h %X %Y' info: 2>/dev/null) || return 1
    echo "$box" >"$tmp/box"
    awk -v b="$box" 'BEGIN {
        split(b, v, " "); cx = v[3] + v[1] / 2; cy = v[4] + v[2] / 2
        exit !(v[1] > 80 && v[2] > 80 && v[1] < 984 && cx > 410 && cx < 614 &&
               cy > 192 && cy < 448)
    }'
}
wait_for 90 centred || fail "the figure is not centred on $monitor: box $(cat "$tmp/box" 2>/dev/null)"
cp "$tmp/screen.png" "$tmp/background.png"

# An ordinary window opens above the background, in the middle of the monitor.
gjs "$(dirname "$0")/gnome-window.js" "A window" 2>"$tmp/window.stderr" &
kill_at_exit+=($!)
red_in_middle() {
    shot screen || return 1
    local mean
    mean=$(convert "$tmp/screen.png" -crop 100x100+462+270 +repage \
        -format '%[fx:mean.r*255] %[fx:mean.g*255] %[fx:mean.b*255]' info:)
    echo "$mean" >"$tmp/mean"
    awk -v c="$mean" 'BEGIN {split(c, v, " "); exit !(v[1] > 240 && v[2] < 15 && v[3] < 15)}'
}
wait_for 30 red_in_middle || fail "the window is not drawn above the background (middle: $(cat "$tmp/mean"))"
# Above the window the wallpaper goes on.
deviation=$(convert "$tmp/screen.png" -crop 400x150+312+0 +repage -format '%[fx:standard_deviation]' info:)
awk -v d="$deviation" 'BEGIN {exit !(d > 0.01)}' ||
    fail "above the window the background is flat (deviation $deviation)"
cp "$tmp/screen.png" "$tmp/under-window.png"

if [ -n "${WP_KDE_SCREENSHOTS:-}" ]; then
    mkdir -p "$WP_KDE_SCREENSHOTS"
    cp "$tmp/background.png" "$tmp/under-window.png" "$WP_KDE_SCREENSHOTS/"
fi
echo "ok: the layer-shell background on $monitor under kwin_wayland, centred, below a window"
