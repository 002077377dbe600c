# Sourced by the KDE tests: KDE Plasma's compositor, kwin_wayland, on a virtual framebuffer of
# 1024x640 with its own session bus and XDG folders, so nothing of the user's is read or
# written. KWin's file capability is refused in containers, so this runs a copy of it without
# one. Exits 77 (skipped) when a tool is missing. Before sourcing, set shooter to the
# kwin-screenshot helper; afterwards WAYLAND_DISPLAY names KWin, $tmp is the scratch
# directory, every pid in kill_at_exit is killed at the end, and shot, fail and wait_for are
# there to use.

for tool in kwin_wayland dbus-daemon gjs convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/install-deps installs it)"
        exit 77
    fi
done
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

tmp=$(mktemp -d)
chmod 755 "$tmp"
kill_at_exit=()
# Everything the session started carries the test's own runtime directory in its
# environment: that finds them all, and only them.
session_processes() {
    local environ
    for environ in /proc/[0-9]*/environ; do
        tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "XDG_RUNTIME_DIR=$tmp/runtime" &&
            basename "$(dirname "$environ")"
    done
}
cleanup() {
    for pid in "${kill_at_exit[@]}"; do
        [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    done
    local pids
    pids=$(session_processes)
    [ -n "$pids" ] && kill $pids 2>/dev/null
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        pids=$(session_processes)
        [ -z "$pids" ] && break
        sleep 0.2
    done
    [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for log in "$tmp"/*.stderr "$tmp/kwin.log"; do
        if [ -s "$log" ]; then
            echo "--- $(basename "$log"):"
            tail -n 30 "$log"
        fi
    done
    exit 1
}

wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.25
    done
}

export HOME="$tmp/home"
export XDG_RUNTIME_DIR="$tmp/runtime"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_STATE_HOME="$HOME/.local/state"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP

cat >"$tmp/session-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$tmp/session-bus.conf" --nofork --print-address=3 \
    3>"$tmp/session.address" >/dev/null 2>&1 &
wait_for 10 test -s "$tmp/session.address" || fail "the session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$tmp/session.address")
export DBUS_SESSION_BUS_ADDRESS

# A copy carries no file capability, which a container may refuse to grant.
cp "$(command -v kwin_wayland)" "$tmp/kwin_wayland"
export WAYLAND_DISPLAY=kwin-test
KWIN_COMPOSE=O2 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
    "$tmp/kwin_wayland" --virtual --width 1024 --height 640 --socket "$WAYLAND_DISPLAY" \
    --no-lockscreen --no-global-shortcuts --no-kactivities >"$tmp/kwin.log" 2>&1 &
kwin_pid=$!
kwin_ready() {
    kill -0 "$kwin_pid" 2>/dev/null || fail "kwin_wayland exited"
    [ -e "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY.lock" ] &&
        "$shooter" 0 0 8 8 "$tmp/probe.pam" 2>/dev/null
}
wait_for 60 kwin_ready || fail "kwin_wayland did not start, or takes no screenshots"
export LIBGL_ALWAYS_SOFTWARE=1 GSK_RENDERER=cairo

# A screenshot of the whole 1024x640 monitor into $tmp/NAME.png.
shot() { "$shooter" 0 0 1024 640 "$tmp/shot.pam" && convert "$tmp/shot.pam" "$tmp/$1.png"; }
