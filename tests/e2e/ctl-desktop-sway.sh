#!/usr/bin/env bash
# `wallpaper ctl` against the Wayland background on a headless sway: status names the
# output, pause and resume, the next theme, the settings window and stop; a second
# `run --desktop` hands over to the first and exits 0.
# Exits 77 (skipped) when sway is missing.
#
#   ctl-desktop-sway.sh WALLPAPER
set -uo pipefail

wallpaper=${1:?usage: ctl-desktop-sway.sh WALLPAPER}
for tool in sway setpriv; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/install-deps installs it)"
        exit 77
    fi
done

export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

tmp=$(mktemp -d)
chmod 755 "$tmp"
sway_pid=""
wallpaper_pid=""
cleanup() {
    for pid in "$wallpaper_pid"; do
        [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    done
    [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null && wait "$sway_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for log in stderr err sway.log; do
        if [ -s "$tmp/$log" ]; then
            echo "--- $log:"
            tail -n 30 "$tmp/$log"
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

# The compositor: headless, drawn on the CPU, no input devices (the test's virtual pointer
# clicks), every window of the wallpaper's window mode floating in the top-left corner.
cat >"$tmp/sway.config" <<'EOF'
xwayland disable
output HEADLESS-1 resolution 640x480 position 0 0
for_window [app_id="wallpaper"] floating enable, resize set 200 150, move position 0 0
EOF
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
export XDG_RUNTIME_DIR="$runtime"
WAYLAND_DISPLAY=$(basename "$(compgen -G "$runtime/wayland-*.lock" | head -n1)" .lock)
SWAYSOCK=$(compgen -G "$runtime/sway-ipc.*" | head -n1)
export WAYLAND_DISPLAY SWAYSOCK
unset DISPLAY
export LIBGL_ALWAYS_SOFTWARE=1

ctl() { "$wallpaper" ctl "$@" >"$tmp/out" 2>"$tmp/err"; }
prefs="$tmp/prefs.xml"
cat >"$prefs" <<'XML'
<?xml version='1.0' encoding='utf-8' standalone='yes' ?>
<map>
    <boolean name="RandomColorGradient_key" value="true" />
    <string name="RandomColorGradientList_key">9</string>
</map>
XML
"$wallpaper" run --desktop --prefs "$prefs" 2>"$tmp/stderr" &
wallpaper_pid=$!
running() {
    kill -0 "$wallpaper_pid" 2>/dev/null || fail "the wallpaper exited early"
    ctl status
}
wait_for 120 running || fail "ctl status never answered: $(cat "$tmp/err")"
grep -qF '"monitor":"HEADLESS-1"' "$tmp/out" || fail "status lacks the output: $(cat "$tmp/out")"
grep -qF "\"display\":\"wayland-$WAYLAND_DISPLAY\"" "$tmp/out" ||
    fail "status lacks the display: $(cat "$tmp/out")"

while IFS='|' read -r command answer after; do
    ctl "$command" || fail "ctl $command failed: $(cat "$tmp/err")"
    grep -qF -- "$answer" "$tmp/out" || fail "ctl $command answered: $(cat "$tmp/out")"
    ctl status || fail "ctl status after $command failed: $(cat "$tmp/err")"
    grep -qF -- "$after" "$tmp/out" || fail "status after $command lacks $after: $(cat "$tmp/out")"
done <<'CASES'
pause|paused|"pausedBy":["user"]
resume|resumed|"paused":false
next|theme: gradient 9|"gradient":9
settings|the settings screen opens|"settingsOpen":true
CASES

"$wallpaper" run --desktop --prefs "$prefs" >/dev/null 2>"$tmp/second.err"
code=$?
[ "$code" -eq 0 ] || fail "a second run --desktop exited $code: $(cat "$tmp/second.err")"
grep -q "already runs on display wayland-$WAYLAND_DISPLAY; it opens its settings screen" \
    "$tmp/second.err" || fail "the second run --desktop says: $(cat "$tmp/second.err")"

ctl stop || fail "ctl stop failed: $(cat "$tmp/err")"
exited() { ! kill -0 "$wallpaper_pid" 2>/dev/null; }
wait_for 60 exited || fail "the wallpaper did not stop within 60 seconds of ctl stop"
wait "$wallpaper_pid"
code=$?
wallpaper_pid=""
if [ "$code" -ne 0 ] && ! kill -0 "$sway_pid" 2>/dev/null; then
    # The compositor itself crashed (headless sway on a loaded machine does, now and then),
    # taking the wallpaper's connection with it: nothing the wallpaper did is checked here.
    echo "skipped: sway crashed while the wallpaper stopped (exit $code); its log:"
    tail -n 20 "$tmp/sway.log"
    exit 77
fi
[ "$code" -eq 0 ] || fail "ctl stop ended the wallpaper with exit code $code"
echo "ok: ctl status, pause, resume, next, settings, stop on Wayland; a second run --desktop handed over"
