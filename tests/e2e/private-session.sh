# Sourced by the GNOME and KDE session scripts: a scratch directory whose HOME, XDG folders
# and runtime directory are the test's own, so nothing of the user's is read or written, and
# the clean-up of everything started under it. Set session_log first to the log that fail
# shows beside the *.stderr files. Gives $tmp, kill_at_exit (pids killed at the end), fail,
# wait_for and start_bus.

export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

tmp=$(mktemp -d)
chmod 755 "$tmp"
kill_at_exit=()
# Everything the session started, down to what its buses started on demand, carries the
# test's own runtime directory in its environment: that finds them all, and only them.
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
    for log in "$tmp"/*.stderr "$tmp/$session_log"; do
        if [ -s "$log" ]; then
            echo "--- $(basename "$log"):"
            tail -n 30 "$log"
        fi
    done
    exit 1
}

# Polls a command until it succeeds; the machine may be slow, so limits are generous.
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

# A D-Bus bus of the test's own, of TYPE (session or system), that anyone in the test may
# use; EXTRA is more of its configuration. Prints its address.
start_bus() {
    local type=$1 extra=${2:-}
    cat >"$tmp/$type-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$type</type>
  <listen>unix:dir=$tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>$extra
</busconfig>
EOF
    dbus-daemon --config-file="$tmp/$type-bus.conf" --nofork --print-address=3 \
        3>"$tmp/$type.address" >/dev/null 2>&1 &
    wait_for 10 test -s "$tmp/$type.address" || fail "the $type bus did not start"
    head -n1 "$tmp/$type.address"
}
