#!/usr/bin/env bash
# `wallpaper run --desktop` under a headless GNOME Shell with two monitors and the program's
# extension: without the extension on it exits 1 naming the command that turns it on; with
# it, each monitor shows its own wallpaper centred as its background, below an ordinary
# window; the wallpaper's windows are in none of the shell's window lists (overview,
# workspace thumbnails, window switcher, running applications) and never keep the focus, and
# the overview's workspace shows the wallpaper as its background; a
# double click on the background reaches the wallpaper (the settings window opens); a
# fullscreen window stops that monitor's frames while the other monitor's go on, as two
# windows do that together cover a monitor; turning the
# extension off brings the stock background back while the wallpapers sleep; turned on again
# it adopts them again, as it does a wallpaper restarted after a crash; and a monitor that
# moves keeps its wallpaper, which follows it.
# Exits 77 (skipped) when GNOME Shell or the other tools are missing.
#
#   run-desktop-gnome.sh WALLPAPER EXTENSION_DIR
set -uo pipefail

wallpaper=${1:?usage: run-desktop-gnome.sh WALLPAPER EXTENSION_DIR}
extension=${2:?usage: run-desktop-gnome.sh WALLPAPER EXTENSION_DIR}
command -v gjs >/dev/null || { echo "skipped: gjs is not installed"; exit 77; }
uuid=$(basename "$extension")
gnome_extensions=("$extension")
gnome_enabled=()
source "$(dirname "$0")/gnome-session.sh"
window_script="$(dirname "$0")/gnome-window.js"
export XDG_CURRENT_DESKTOP=GNOME LIBGL_ALWAYS_SOFTWARE=1 GSK_RENDERER=cairo

# Off: the wallpaper says how to turn the extension on, and shows nothing.
"$wallpaper" run --desktop --prefs "$tmp/prefs.xml" >"$tmp/off.out" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "with the extension off, run --desktop exited $status, not 1"
grep -qF "gnome-extensions enable $uuid" "$tmp/off.out" ||
    fail "with the extension off, the message names no command that turns it on: $(cat "$tmp/off.out")"

gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Extensions.EnableExtension "'$uuid'" >/dev/null ||
    fail "the shell did not turn the extension on"
extension_on() { [ "$(shell_eval "Main.extensionManager.lookup('$uuid')?.state")" = 1 ]; }
wait_for 10 extension_on || fail "the extension is not running: $(grep -m3 'JS ERROR' "$tmp/shell.log")"
screenshot "$tmp/stock.png" || fail "no screenshot of the stock background"

"$wallpaper" run --desktop --prefs "$tmp/prefs.xml" 2>"$tmp/wallpaper.stderr" &
wallpaper_pid=$!
kill_at_exit+=("$wallpaper_pid")
alive() { kill -0 "$wallpaper_pid" 2>/dev/null || fail "the wallpaper exited"; }

# Monitor 0 is 1024x640 at 0,0 (the top bar over its first 32 rows), monitor 1 800x600 at
# 1024,0. The figure's box on each: centred on it.
centred() {
    local x=$1 y=$2 w=$3 h=$4 box
    box=$(convert "$tmp/screen.png" -crop "${w}x${h}+$x+$y" +repage -colorspace Gray \
        -threshold 25% -trim -format '%w %h %X %Y' info: 2>/dev/null) || return 1
    echo "$box" >"$tmp/box-$x"
    awk -v b="$box" -v w="$w" -v h="$h" 'BEGIN {
        split(b, v, " "); cx = v[3] + v[1] / 2; cy = v[4] + v[2] / 2
        exit !(v[1] > 80 && v[2] > 80 && v[1] < w - 40 && cx > w / 2 - w / 10 &&
               cx < w / 2 + w / 10 && cy > h / 2 - h / 5 && cy < h / 2 + h / 5)
    }'
}
both_centred() {
    alive
    screenshot "$tmp/screen.png" || return 1
    centred 0 32 1024 608 && centred 1024 0 800 600
}
wait_for 90 both_centred ||
    fail "the figures are not centred on their monitors: $(cat "$tmp/box-0" 2>/dev/null)," \
        "$(cat "$tmp/box-1024" 2>/dev/null)"
cp "$tmp/screen.png" "$tmp/both.png"
pids=$(shell_eval "global.get_window_actors().map(a => a.meta_window).filter(w => (w.title ?? '').startsWith('Live wallpaper background on ')).map(w => w.title.slice(29) + '=' + w.get_pid()).sort().join(' ')")
pid_0=$(grep -o 'Meta-0=[0-9]*' <<<"$pids" | cut -d= -f2)
pid_1=$(grep -o 'Meta-1=[0-9]*' <<<"$pids" | cut -d= -f2)
[ -n "$pid_0" ] && [ -n "$pid_1" ] && [ "$pid_0" != "$pid_1" ] ||
    fail "not one wallpaper window per monitor: $pids"

# An ordinary window over the first monitor is drawn above its wallpaper.
gjs "$window_script" "A window" 2>"$tmp/window.stderr" &
window_pid=$!
kill_at_exit+=("$window_pid")
window_shown() { shell_eval "global.display.focus_window?.title ?? ''" | grep -qx "A window"; }
wait_for 30 window_shown || fail "the test window did not open and take the focus: $(shell_eval "global.get_window_actors().map(a => a.meta_window.title + (a.meta_window.has_focus() ? ' (focused)' : '')).join(', ')")"
sleep 0.5
screenshot "$tmp/screen.png" || fail "no screenshot with the window"
frame=$(shell_eval "(r => [r.x, r.y, r.width, r.height].join(' '))(global.display.focus_window.get_frame_rect())")
read -r fx fy fw fh <<<"$frame"
red=$(convert "$tmp/screen.png" -crop "$((fw - 40))x$((fh - 80))+$((fx + 20))+$((fy + 60))" +repage \
    -format '%[fx:mean.r*255] %[fx:mean.g*255] %[fx:mean.b*255]' info:)
awk -v c="$red" 'BEGIN {split(c, v, " "); exit !(v[1] > 240 && v[2] < 15 && v[3] < 15)}' ||
    fail "the window ($frame) is not drawn above the wallpaper: its inside is $red"
cp "$tmp/screen.png" "$tmp/under-window.png"

# The wallpaper's windows are in no list of windows, while the test window is in each.
shell_eval "Main.overview.show()" >/dev/null
in_overview() { [ "$(shell_eval 'Main.overview.visible')" = true ]; }
wait_for 10 in_overview || fail "the overview does not open"
sleep 0.5
lists=$(shell_eval "JSON.stringify({
    overview: Main.overview._overview.controls._workspacesDisplay._workspacesViews[0]._workspaces[0]._windows.map(p => p.metaWindow.title),
    thumbnails: Main.overview._overview.controls._thumbnailsBox._thumbnails[0]._windows.map(c => c.metaWindow.title),
    switcher: global.display.get_tab_list(Meta.TabList.NORMAL_ALL, null).map(w => w.title),
    apps: Shell.AppSystem.get_default().get_running().map(a => a.get_windows().map(w => w.title)).flat(),
})")
echo "$lists" >"$tmp/lists"
# The overview's view of the workspace shows the wallpaper as its background, which goes on.
area=$(shell_eval "(b => [...b.get_transformed_position(), ...b.get_transformed_size()].map(Math.round).join(' '))(Main.overview._overview.controls._workspacesDisplay._workspacesViews[0]._workspaces[0]._background)")
read -r ax ay aw ah <<<"$area"
screenshot "$tmp/overview.png" || fail "no screenshot of the overview"
corner=$(convert "$tmp/overview.png" -crop "40x40+$((ax + aw - 60))+$((ay + ah - 60))" +repage \
    -format '%[fx:round(mean.r*255)] %[fx:round(mean.g*255)] %[fx:round(mean.b*255)]' info:)
awk -v c="$corner" 'BEGIN {split(c, v, " "); exit !(v[1] < 30 && v[2] < 30 && v[3] < 90)}' ||
    fail "the overview's workspace ($area) shows no wallpaper in its corner: $corner"
"$wallpaper" ctl --output Meta-0 status >"$tmp/status-0" 2>&1
grep -qF '"paused":false' "$tmp/status-0" ||
    fail "in the overview the wallpaper is paused: $(cat "$tmp/status-0")"
shell_eval "Main.overview.hide()" >/dev/null
for list in overview thumbnails switcher apps; do
    entries=$(tr -d '\\' <"$tmp/lists" | grep -o "\"$list\":\[[^]]*\]")
    grep -qF '"A window"' <<<"$entries" || fail "the $list list misses the test window: $lists"
    grep -qF 'Live wallpaper background' <<<"$entries" &&
        fail "the $list list shows a wallpaper window: $lists"
done
out_of_overview() { [ "$(shell_eval 'Main.overview.visible')" = false ]; }
wait_for 10 out_of_overview || fail "the overview does not close"

# A double click on the second monitor's background reaches its wallpaper: its settings
# window opens, an ordinary one.
# The shell's own virtual pointer clicks twice, its presses and releases 60 ms apart as a
# hand's are, timed inside the shell so that a slow machine does not stretch them.
shell_eval "(() => {
    const {Clutter, GLib} = imports.gi;
    const seat = Clutter.get_default_backend().get_default_seat();
    const pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
    global._testPointer = pointer;
    pointer.notify_absolute_motion(GLib.get_monotonic_time(), 1424, 500);
    const states = [Clutter.ButtonState.PRESSED, Clutter.ButtonState.RELEASED,
        Clutter.ButtonState.PRESSED, Clutter.ButtonState.RELEASED];
    states.forEach((state, i) => GLib.timeout_add(GLib.PRIORITY_HIGH, 60 * (i + 1), () => {
        pointer.notify_button(GLib.get_monotonic_time(), 1, state);
        return GLib.SOURCE_REMOVE;
    }));
    return true;
})()" >/dev/null || fail "the shell could not click"
settings_open() {
    alive
    shell_eval "global.get_window_actors().map(a => a.meta_window).filter(w => w.get_pid() == $pid_1 && w.title.includes('settings')).length" |
        grep -qx 1
}
wait_for 30 settings_open || fail "the double click on the background opened no settings window"
"$wallpaper" ctl --output Meta-1 status >"$tmp/status-1" 2>&1
grep -qF '"settingsOpen":true' "$tmp/status-1" ||
    fail "the second monitor's wallpaper has no settings open: $(cat "$tmp/status-1")"
shell_eval "global.get_window_actors().map(a => a.meta_window).filter(w => w.get_pid() == $pid_1 && w.title.includes('settings')).forEach(w => w.delete(global.get_current_time()))" >/dev/null
kill "$window_pid"
window_pid=""

# A fullscreen window on the first monitor stops its wallpaper: no frames, no CPU; the other
# monitor's goes on drawing.
cpu_ticks() {
    kill -0 "$1" 2>/dev/null || fail "wallpaper $1 exited"
    awk '{print $14 + $15}' "/proc/$1/stat"
}
gjs "$window_script" "A fullscreen window" fullscreen 2>"$tmp/fullscreen.stderr" &
fullscreen_pid=$!
kill_at_exit+=("$fullscreen_pid")
paused_0() {
    "$wallpaper" ctl --output Meta-0 status >"$tmp/status-0" 2>&1 &&
        grep -qF '"pausedBy":["hidden"]' "$tmp/status-0"
}
wait_for 30 paused_0 || fail "under a fullscreen window the first monitor's wallpaper is not paused: $(cat "$tmp/status-0")"
sleep 1
before_0=$(cpu_ticks "$pid_0")
before_1=$(cpu_ticks "$pid_1")
sleep 3
covered=$(($(cpu_ticks "$pid_0") - before_0))
shown=$(($(cpu_ticks "$pid_1") - before_1))
[ "$covered" -le 1 ] || fail "covered, the first monitor's wallpaper still used $covered CPU ticks in 3 s"
[ "$shown" -ge 10 ] || fail "the second monitor's wallpaper stopped too ($shown CPU ticks in 3 s)"
"$wallpaper" ctl --output Meta-1 status >"$tmp/status-1" 2>&1
grep -qF '"paused":false' "$tmp/status-1" ||
    fail "the second monitor's wallpaper is paused: $(cat "$tmp/status-1")"
kill "$fullscreen_pid"
before_0=$(cpu_ticks "$pid_0")
resumed() { [ $(($(cpu_ticks "$pid_0") - before_0)) -ge 10 ]; }
wait_for 20 resumed || fail "the first monitor's wallpaper did not draw again after the fullscreen window left"

# Two windows that together cover the second monitor stop its wallpaper; moved apart, it
# draws again.
gjs "$window_script" "Left half" 2>"$tmp/left.stderr" &
left_pid=$!
kill_at_exit+=("$left_pid")
gjs "$window_script" "Right half" 2>"$tmp/right.stderr" &
right_pid=$!
kill_at_exit+=("$right_pid")
place() {
    shell_eval "(w => w ? (w.move_resize_frame(true, $2, $3, $4, $5), true) : false)(global.display.list_all_windows().find(w => w.title === '$1'))" |
        grep -qx true
}
halves_open() { place "Left half" 1024 0 400 600 && place "Right half" 1424 0 400 600; }
wait_for 30 halves_open || fail "the two test windows did not open"
paused_1() {
    "$wallpaper" ctl --output Meta-1 status >"$tmp/status-1" 2>&1 &&
        grep -qF '"pausedBy":["hidden"]' "$tmp/status-1"
}
wait_for 30 paused_1 || fail "covered by two windows, the second monitor's wallpaper is not paused: $(cat "$tmp/status-1")"
"$wallpaper" ctl --output Meta-0 status >"$tmp/status-0" 2>&1
grep -qF '"paused":false' "$tmp/status-0" ||
    fail "the first monitor's wallpaper is paused by windows on the second: $(cat "$tmp/status-0")"
place "Right half" 1524 100 300 300 || fail "the right window did not move"
running_1() {
    "$wallpaper" ctl --output Meta-1 status >"$tmp/status-1" 2>&1 &&
        grep -qF '"paused":false' "$tmp/status-1"
}
wait_for 30 running_1 || fail "uncovered, the second monitor's wallpaper stays paused: $(cat "$tmp/status-1")"
kill "$left_pid" "$right_pid"
halves_closed() { ! shell_eval "global.display.list_all_windows().map(w => w.title).join(',')" | grep -q half; }
wait_for 20 halves_closed || fail "the two test windows did not close"

# Off: the wallpapers take their windows away and sleep, and the desktop is the stock one.
gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Extensions.DisableExtension "'$uuid'" >/dev/null ||
    fail "the shell did not turn the extension off"
wallpaper_windows() {
    shell_eval "global.get_window_actors().map(a => a.meta_window).filter(w => (w.title ?? '').startsWith('Live wallpaper background on ')).map(w => w.title.slice(29) + '=' + w.get_pid()).sort().join(' ')"
}
windows_gone() { alive; [ -z "$(wallpaper_windows)" ]; }
wait_for 20 windows_gone || fail "with the extension off the wallpaper windows stay: $(wallpaper_windows)"
stock_again() {
    screenshot "$tmp/screen.png" || return 1
    local differ
    # Below the top bar, whose clock goes on.
    convert "$tmp/stock.png" -crop 1824x608+0+32 +repage "$tmp/stock-below.png"
    convert "$tmp/screen.png" -crop 1824x608+0+32 +repage "$tmp/screen-below.png"
    differ=$(compare -metric AE -fuzz 2% "$tmp/stock-below.png" "$tmp/screen-below.png" null: 2>&1 |
        cut -d' ' -f1)
    echo "$differ" >"$tmp/differ"
    [ "${differ%%.*}" -lt 50 ]
}
wait_for 20 stock_again || fail "with the extension off the desktop is not the stock one ($(cat "$tmp/differ") pixels differ)"
focused=$(shell_eval "Shell.WindowTracker.get_default().focus_app?.get_name() ?? ''")
[ -z "$focused" ] || fail "with the extension off, the top bar names $focused"
before_0=$(cpu_ticks "$pid_0")
before_1=$(cpu_ticks "$pid_1")
sleep 2
released=$(($(cpu_ticks "$pid_0") - before_0 + $(cpu_ticks "$pid_1") - before_1))
[ "$released" -le 2 ] || fail "let go by the shell, the wallpapers still used $released CPU ticks in 2 s"

# On again: the same wallpapers are adopted again.
gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Extensions.EnableExtension "'$uuid'" >/dev/null ||
    fail "the shell did not turn the extension on again"
wait_for 60 both_centred || fail "turned on again, the extension shows no wallpapers: $(wallpaper_windows)"
[ "$(wallpaper_windows)" = "Meta-0=$pid_0 Meta-1=$pid_1" ] ||
    fail "turned on again, the windows are not the same wallpapers': $(wallpaper_windows)"

# A wallpaper that crashes is started again by its supervisor, and its window adopted.
kill -KILL "$pid_1"
restarted() {
    alive
    local now
    now=$(wallpaper_windows | grep -o 'Meta-1=[0-9]*' | cut -d= -f2)
    [ -n "$now" ] && [ "$now" != "$pid_1" ] && both_centred
}
wait_for 60 restarted || fail "the crashed wallpaper was not adopted again: $(wallpaper_windows)"

# The second monitor moves below the first: its wallpaper follows it there.
serial=$(gdbus call --session --dest org.gnome.Mutter.DisplayConfig \
    --object-path /org/gnome/Mutter/DisplayConfig \
    --method org.gnome.Mutter.DisplayConfig.GetCurrentState | sed -n 's/^(uint32 \([0-9]*\),.*/\1/p')
gdbus call --session --dest org.gnome.Mutter.DisplayConfig \
    --object-path /org/gnome/Mutter/DisplayConfig \
    --method org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig "$serial" 1 \
    "[(0, 0, 1.0, 0, true, [('Meta-0', '1024x640@60.000', @a{sv} {})]),
      (112, 640, 1.0, 0, false, [('Meta-1', '800x600@60.000', @a{sv} {})])]" "@a{sv} {}" \
    >/dev/null || fail "mutter did not move the second monitor"
moved_centred() {
    alive
    screenshot "$tmp/screen.png" || return 1
    centred 0 32 1024 608 && centred 112 640 800 600
}
wait_for 30 moved_centred ||
    fail "the wallpapers did not follow the moved monitor: $(cat "$tmp/box-0" 2>/dev/null)," \
        "$(cat "$tmp/box-112" 2>/dev/null)"
cp "$tmp/screen.png" "$tmp/moved.png"

kill -TERM "$wallpaper_pid"
ended() { ! kill -0 "$wallpaper_pid" 2>/dev/null; }
wait_for 30 ended || fail "the wallpaper did not end within 30 seconds of SIGTERM"
wait "$wallpaper_pid"
status=$?
wallpaper_pid=""
[ "$status" -eq 0 ] || fail "SIGTERM ended the wallpaper with exit code $status, not 0"

if [ -n "${WP_GNOME_SCREENSHOTS:-}" ]; then
    mkdir -p "$WP_GNOME_SCREENSHOTS"
    cp "$tmp/both.png" "$tmp/under-window.png" "$tmp/overview.png" "$tmp/stock.png" "$tmp/moved.png" \
        "$WP_GNOME_SCREENSHOTS/"
fi
echo "ok: exit 1 with the extension off; centred on both monitors, under a window, in no" \
    "window list; a double click opened the settings; covered $covered and shown $shown CPU" \
    "ticks in 3 s; paused under two windows together; off, the stock background and $released ticks in 2 s; on again and after" \
    "a crash, adopted again; following a moved monitor"
