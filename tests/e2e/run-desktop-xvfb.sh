#!/usr/bin/env bash
# `wallpaper run --desktop` on a virtual X server: a desktop-type window covering the screen
# appears, the wallpaper draws into it (the screen is not one flat colour), and SIGTERM ends
# it cleanly with exit code 0. Exits 77 (skipped) when Xvfb or the X tools are missing.
#
#   run-desktop-xvfb.sh WALLPAPER
set -uo pipefail

wallpaper=${1:?usage: run-desktop-xvfb.sh WALLPAPER}
for tool in Xvfb xwininfo xprop import identify; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/install-deps installs it)"
        exit 77
    fi
done

# In a sanitizer build: the system libraries a window needs (D-Bus, the GL driver, which is
# unloaded at exit) keep allocations to the end, which the leak check would report as ours.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

tmp=$(mktemp -d)
xvfb_pid=""
wallpaper_pid=""
cleanup() {
    [ -n "$wallpaper_pid" ] && kill -KILL "$wallpaper_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
# Runtime and configuration folders of the test's own, never the caller's.
mkdir -m 700 "$tmp/runtime" && mkdir "$tmp/config"
export XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/config"

fail() {
    echo "FAIL: $*"
    if [ -s "$tmp/stderr" ]; then
        echo "--- wallpaper's stderr:"
        cat "$tmp/stderr"
    fi
    exit 1
}

# True while PID runs: a process that ended but is not reaped yet still answers kill -0.
running() {
    local state
    state=$(awk '{sub(/^.*\) /, ""); print $1}' "/proc/$1/stat" 2>/dev/null) && [ "$state" != Z ]
}

# Polls a command until it succeeds; the machine may be slow, so the limit is generous.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.5
    done
}

# Xvfb picks a free display itself and writes its number once it accepts clients.
# It must not reset when a client leaves: a connection made during a reset is refused.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
wait_for 30 test -s "$tmp/display" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
export DISPLAY=":$(head -n1 "$tmp/display")"
# On a loaded machine the server may name its display before it answers.
wait_for 30 eval 'xwininfo -root >/dev/null 2>&1' || fail "Xvfb on $DISPLAY does not answer"
export LIBGL_ALWAYS_SOFTWARE=1

"$wallpaper" run --desktop --prefs "$tmp/prefs.xml" 2>"$tmp/stderr" &
wallpaper_pid=$!

root_size=$(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')

# The desktop window: a child of the root whose type is the desktop's, mapped at 0,0 and
# exactly as large as the screen.
desktop_window() {
    running "$wallpaper_pid" || fail "the wallpaper exited before its window showed"
    local id
    for id in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
        xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DESKTOP ||
            continue
        xwininfo -id "$id" >"$tmp/window" 2>/dev/null || continue
        grep -q 'Map State: IsViewable' "$tmp/window" || continue
        local geometry
        geometry=$(awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
                        /Width:/ {w=$2} /Height:/ {h=$2} END {print x "," y " " w "x" h}' \
            "$tmp/window")
        [ "$geometry" = "0,0 $root_size" ] && return 0
    done
    return 1
}
wait_for 120 desktop_window || fail "no desktop-type window covering the $root_size screen"

# The first frames may show the bare background; the trails follow within seconds.
drawn() {
    running "$wallpaper_pid" || fail "the wallpaper exited while drawing"
    import -window root "$tmp/screen.png" 2>/dev/null || return 1
    local deviation
    deviation=$(identify -format '%[fx:standard_deviation]' "$tmp/screen.png" 2>/dev/null) ||
        return 1
    echo "$deviation" >"$tmp/deviation"
    awk -v d="$deviation" 'BEGIN {exit !(d > 0.01)}'
}
wait_for 120 drawn || fail "the screen stays one flat colour (deviation $(cat "$tmp/deviation" 2>/dev/null))"

kill -TERM "$wallpaper_pid"
exited() { ! running "$wallpaper_pid"; }
wait_for 60 exited || fail "the wallpaper did not end within 60 seconds of SIGTERM"
wait "$wallpaper_pid"
status=$?
wallpaper_pid=""
[ "$status" -eq 0 ] || fail "SIGTERM ended the wallpaper with exit code $status, not 0"
echo "ok: desktop window $root_size, drawn (deviation $(cat "$tmp/deviation")), exit 0 on SIGTERM"
