#!/usr/bin/env bash
# A soak: the wallpaper in a window, then as the desktop background of two monitors under a
# window manager, while every theme key changes many times a second, the random theme
# rotation runs at its fastest and the window is hidden and shown. Each must stay alive and
# end cleanly on SIGTERM. Sanitizer builds stop at their first report, which then fails this.
# Core dumps are kept in the test's folder and named on failure. Exits 77 (skipped) without
# the X tools.
#
#   soak-themes-xvfb.sh WALLPAPER [SECONDS]   (each mode runs SECONDS, default
#                                             WP_SOAK_SECONDS or 20)
set -uo pipefail
wallpaper=${1:?usage: soak-themes-xvfb.sh WALLPAPER [SECONDS]}
seconds=${2:-${WP_SOAK_SECONDS:-20}}
source "$(dirname "$0")/xvfb-lib.sh"
need_tools Xvfb xrandr xdotool openbox
ulimit -c unlimited 2>/dev/null
cd "$tmp" || exit 1

start_xvfb 2560x1024
xrandr --setmonitor left 1280/339x1024/271+0+0 screen >/dev/null || fail "xrandr: left monitor"
xrandr --setmonitor right 1280/339x1024/271+1280+0 none >/dev/null || fail "xrandr: right monitor"
start_desktop_session
cat >"$tmp/prefs.xml" <<'XML'
<?xml version='1.0' encoding='utf-8' standalone='yes' ?>
<map>
    <string name="RandomTimer_key">1</string>
    <boolean name="RandomColorGradient_key" value="true" />
    <boolean name="RandomBehavior_key" value="true" />
    <boolean name="RandomParticle_key" value="true" />
</map>
XML

# Each round sets every theme key to a new value (in range, and now and then out of it),
# as a settings screen and a second wallpaper would, one key at a time.
churn() {
    local end=$((SECONDS + seconds)) round=0 key value
    while [ $SECONDS -lt $end ]; do
        round=$((round + 1))
        for key in ColorGradient_key BehaviorType_key ParticleType_key SimulationSpeed_key \
            BackgroundColor_key FPS_key CameraPower_key GyroPower_key; do
            case "$key" in
            ColorGradient_key) value=$((RANDOM % 44 - 1)) ;;
            BehaviorType_key) value=$((RANDOM % 15 - 1)) ;;
            ParticleType_key) value=$((RANDOM % 10 - 1)) ;;
            BackgroundColor_key) value=$((RANDOM * 65536 + RANDOM - 16777216)) ;;
            FPS_key) value=$((RANDOM % 60 + 1)) ;;
            *) value=$((RANDOM % 7 - 1)) ;;
            esac
            "$wallpaper" prefs --prefs "$tmp/prefs.xml" set "$key" "$value" 2>/dev/null
        done
        for key in CameraGyroMoveAuto_key CameraGyroMove_key OptimiseFPS_key; do
            "$wallpaper" prefs --prefs "$tmp/prefs.xml" set "$key" \
                "$([ $((RANDOM % 2)) = 0 ] && echo true || echo false)" 2>/dev/null
        done
        [ -n "${1:-}" ] && "$1" "$round"
    done
    echo "$round"
}

# The process must still run; else say how it ended, with its report and core dump.
check_alive() { # NAME PID
    running "$2" && return
    wait "$2"
    local status=$?
    unset "pids[$1]"
    fail "$1 died (status $status) during the soak; cores: $(ls "$tmp"/core* 2>/dev/null | tr '\n' ' ')"
}

stop_cleanly() { # NAME PID
    check_alive "$1" "$2"
    kill -TERM "$2"
    wait "$2"
    local status=$?
    unset "pids[$1]"
    [ "$status" -eq 0 ] || fail "$1 ended with $status on SIGTERM, not 0"
}

# In a window: hidden and shown now and then.
start_bg window "$wallpaper" run --size 540x960 --seed 3 --prefs "$tmp/prefs.xml"
window_pid=${pids[window]}
wait_for 60 eval 'xdotool search --pid "$window_pid" >/dev/null 2>&1' ||
    fail "the window did not appear"
window_id=$(xdotool search --pid "$window_pid" | head -n1)
toggle_window() {
    if [ $(($1 % 7)) = 0 ]; then
        xdotool windowminimize "$window_id" 2>/dev/null
    elif [ $(($1 % 7)) = 2 ]; then
        xdotool windowmap "$window_id" windowactivate "$window_id" 2>/dev/null
    fi
    check_alive window "$window_pid"
}
rounds=$(churn toggle_window) || fail "${rounds#FAIL: }"
stop_cleanly window "$window_pid"
echo "window: $rounds rounds of theme changes in $seconds s"

# As the desktop background of both monitors.
start_bg desktop "$wallpaper" run --desktop --prefs "$tmp/prefs.xml"
desktop_pid=${pids[desktop]}
both() { [ "$(windows_of_type DESKTOP | wc -l)" = 2 ]; }
wait_for 60 both || fail "not one desktop background per monitor"
watch_desktop() {
    check_alive desktop "$desktop_pid"
    # The supervisor restarts a crashed monitor's process: a crash must not hide there.
    if grep -q -i -E "restarting it|crashed|fatal signal|Sanitizer" "$tmp/desktop.log"; then
        fail "a monitor's wallpaper crashed during the soak"
    fi
}
rounds=$(churn watch_desktop) || fail "${rounds#FAIL: }"
stop_cleanly desktop "$desktop_pid"
grep -q -i -E "restarting it|crashed|fatal signal|Sanitizer" "$tmp/desktop.log" &&
    fail "a monitor's wallpaper crashed during the soak"
echo "desktop: $rounds rounds of theme changes in $seconds s"
echo "ok: the wallpaper outlived the soak in a window and as the desktop"
