#!/usr/bin/env bash
# `wallpaper run --desktop` in a KDE Plasma session: kwin_wayland with Plasma's own desktop
# (plasmashell, which draws Plasma's wallpaper in a desktop window over the compositor's
# background layer). In a Plasma session the wallpaper goes on the layer above that desktop
# and below every window and panel: the figure shows where Plasma's wallpaper was, Plasma's
# panel stays drawn over it, and an ordinary window opens above it. Exits 77 (skipped)
# without KWin, plasmashell or the other tools.
#
#   run-desktop-plasma.sh WALLPAPER KWIN_SCREENSHOT
set -uo pipefail

wallpaper=${1:?usage: run-desktop-plasma.sh WALLPAPER KWIN_SCREENSHOT}
shooter=${2:?usage: run-desktop-plasma.sh WALLPAPER KWIN_SCREENSHOT}
activities=$(sed -n "s/^Exec=//p" /usr/share/dbus-1/services/org.kde.ActivityManager.service 2>/dev/null)
command -v plasmashell >/dev/null && [ -n "$activities" ] && [ -x "$activities" ] ||
    { echo "skipped: plasmashell or kactivitymanagerd is not installed"; exit 77; }
source "$(dirname "$0")/kwin-session.sh"
export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true QT_QPA_PLATFORM=wayland

# Plasma's desktop needs its activity manager.
"$activities" >"$tmp/activities.stderr" 2>&1 &
kill_at_exit+=($!)
plasmashell >"$tmp/plasmashell.stderr" 2>&1 &
plasma_pid=$!
kill_at_exit+=("$plasma_pid")
# Plasma's own wallpaper fills the desktop above the panel, and its panel the bottom rows.
plasma_shown() {
    kill -0 "$plasma_pid" 2>/dev/null || fail "plasmashell exited"
    shot plasma || return 1
    local d
    d=$(convert "$tmp/plasma.png" -crop 1024x560+0+0 +repage -format '%[fx:standard_deviation]' info:)
    awk -v d="$d" 'BEGIN {exit !(d > 0.02)}'
}
wait_for 120 plasma_shown || fail "plasmashell did not draw its desktop"
sleep 2
shot plasma || fail "no screenshot of Plasma's desktop"

# The colour of a region (WxH+X+Y) of a screenshot, as "R G B" from 0 to 255.
mean() {
    convert "$tmp/$1.png" -crop "$2" +repage \
        -format '%[fx:round(mean.r*255)] %[fx:round(mean.g*255)] %[fx:round(mean.b*255)]' info:
}
"$wallpaper" run --desktop --prefs "$tmp/prefs.xml" 2>"$tmp/wallpaper.stderr" &
wallpaper_pid=$!
kill_at_exit+=("$wallpaper_pid")
# Where Plasma's wallpaper was: the wallpaper's dark background and its figure in the middle.
over_plasma() {
    kill -0 "$wallpaper_pid" 2>/dev/null || fail "the wallpaper exited"
    shot screen || return 1
    local corner middle
    corner=$(mean screen 100x100+20+20)
    middle=$(convert "$tmp/screen.png" -crop 300x300+362+150 +repage -format '%[fx:standard_deviation]' info:)
    echo "corner $corner, middle deviation $middle" >"$tmp/seen"
    awk -v c="$corner" -v d="$middle" 'BEGIN {
        split(c, v, " "); exit !(v[1] < 30 && v[2] < 30 && v[3] < 80 && d > 0.05)
    }'
}
wait_for 90 over_plasma ||
    fail "the wallpaper does not show over Plasma's desktop ($(cat "$tmp/seen" 2>/dev/null); Plasma's corner $(mean plasma 100x100+20+20))"
# Plasma's panel stays above it.
panel_before=$(mean plasma 1024x30+0+605)
panel_after=$(mean screen 1024x30+0+605)
awk -v a="$panel_before" -v b="$panel_after" 'BEGIN {
    split(a, x, " "); split(b, y, " ")
    for (i = 1; i <= 3; i++) if (x[i] - y[i] > 12 || y[i] - x[i] > 12) exit 1
}' || fail "Plasma's panel is not drawn over the wallpaper: $panel_before before, $panel_after now"
cp "$tmp/screen.png" "$tmp/plasma-background.png"

# An ordinary window opens above it.
gjs "$(dirname "$0")/gnome-window.js" "A window" 2>"$tmp/window.stderr" &
kill_at_exit+=($!)
red_in_middle() {
    shot screen || return 1
    local c
    c=$(mean screen 100x100+462+270)
    echo "$c" >"$tmp/mean"
    awk -v c="$c" 'BEGIN {split(c, v, " "); exit !(v[1] > 240 && v[2] < 15 && v[3] < 15)}'
}
wait_for 30 red_in_middle || fail "the window is not drawn above the wallpaper (middle: $(cat "$tmp/mean"))"
cp "$tmp/screen.png" "$tmp/plasma-under-window.png"

if [ -n "${WP_KDE_SCREENSHOTS:-}" ]; then
    mkdir -p "$WP_KDE_SCREENSHOTS"
    cp "$tmp/plasma.png" "$tmp/plasma-background.png" "$tmp/plasma-under-window.png" \
        "$WP_KDE_SCREENSHOTS/"
fi
echo "ok: over Plasma's desktop, below its panel and an ordinary window"
