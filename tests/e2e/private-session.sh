# Sourced by the GNOME and KDE session scripts: a scratch directory whose HOME, XDG folders
# and runtime directory are the test's own, so nothing of the user's is read or written, and
# the clean-up of everything started under it. Set session_log first to the log that fail
# shows beside the *.stderr files. Gives $tmp, kill_at_exit (pids killed at the end), fail
# and wait_for.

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
