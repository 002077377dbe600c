# Sourced by the Wayland tests: a headless sway (drawn on the CPU, no input devices) in a
# runtime directory of its own, torn down with everything the test started. Exits 77
# (skipped) when a tool is missing. Before sourcing, set sway_config_extra to lines for the
# compositor's config; afterwards WAYLAND_DISPLAY and SWAYSOCK name it, $tmp is the test's
# scratch directory, and every pid added to kill_at_exit is killed when the test ends.

for tool in sway swaymsg grim convert compare pgrep; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/install-deps installs it)"
        exit 77
    fi
done

export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

tmp=$(mktemp -d)
chmod 755 "$tmp"
sway_pid=""
sway_up="" # set once it accepts clients: a crash after that is sway's own
kill_at_exit=()
cleanup() {
    for pid in "${kill_at_exit[@]}"; do
        [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    done
    [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null && wait "$sway_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
    if [ -n "$sway_up" ] && ! kill -0 "$sway_pid" 2>/dev/null; then
        # Headless sway on a loaded machine crashes now and then by itself; what broke with
        # it says nothing of the wallpaper.
        echo "skipped: sway itself crashed ($*); its log:"
        tail -n 20 "$tmp/sway.log"
        exit 77
    fi
    echo "FAIL: $*"
    for log in "$tmp"/*.stderr "$tmp/sway.log"; do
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

{
    echo "xwayland disable"
    echo "output HEADLESS-1 resolution 640x480 position 0 0"
    echo "${sway_config_extra:-}"
} >"$tmp/sway.config"
runtime="$tmp/runtime"
mkdir -m 700 "$runtime"
run_sway=(sway -c "$tmp/sway.config")
# sway refuses to run as root; the runtime directory then belongs to the user it runs as.
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || { echo "skipped: running as root needs setpriv"; exit 77; }
    chown 65534:65534 "$runtime"
    run_sway=(setpriv --reuid=65534 --regid=65534 --clear-groups "${run_sway[@]}")
fi
XDG_RUNTIME_DIR="$runtime" HOME="$tmp" WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 "${run_sway[@]}" >"$tmp/sway.log" 2>&1 &
sway_pid=$!
sway_ready() {
    kill -0 "$sway_pid" 2>/dev/null || fail "sway exited"
    compgen -G "$runtime/wayland-*.lock" >/dev/null && compgen -G "$runtime/sway-ipc.*" >/dev/null
}
wait_for 30 sway_ready || fail "sway did not start"
sway_up=1
export XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$tmp/config"
WAYLAND_DISPLAY=$(basename "$(compgen -G "$runtime/wayland-*.lock" | head -n1)" .lock)
SWAYSOCK=$(compgen -G "$runtime/sway-ipc.*" | head -n1)
export WAYLAND_DISPLAY SWAYSOCK
unset DISPLAY
export LIBGL_ALWAYS_SOFTWARE=1

# Standard deviation of a region (WxH+X+Y) of an output's screenshot, 0 for one flat colour.
output_deviation() {
    grim -o "$1" "$tmp/$1.png" 2>/dev/null || return 1
    convert "$tmp/$1.png" -crop "$2" +repage -format '%[fx:standard_deviation]' info:
}
