#!/usr/bin/env bash
# `wallpaper run --desktop` on a Wayland compositor without the layer shell (as GNOME's) exits
# 1 at once, with one message that says so and names what works there (the window and
# --fullscreen), with or without --output; `wallpaper outputs` still lists the monitor.
#
#   desktop-no-layer-shell.sh WALLPAPER WAYLAND_BARE_COMPOSITOR
set -uo pipefail

wallpaper=${1:?usage: desktop-no-layer-shell.sh WALLPAPER WAYLAND_BARE_COMPOSITOR}
compositor=${2:?usage: desktop-no-layer-shell.sh WALLPAPER WAYLAND_BARE_COMPOSITOR}

tmp=$(mktemp -d)
compositor_pid=""
cleanup() {
    [ -n "$compositor_pid" ] && kill "$compositor_pid" 2>/dev/null && wait "$compositor_pid"
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

export XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$compositor" bare-0 &
compositor_pid=$!
for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/bare-0" ] && break
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/bare-0" ] || fail "the bare compositor did not start"
export WAYLAND_DISPLAY=bare-0
unset DISPLAY

outputs=$("$wallpaper" outputs 2>&1) || fail "wallpaper outputs failed: $outputs"
grep -q '^BARE-1 640x480+0+0 landscape' <<<"$outputs" || fail "wallpaper outputs: $outputs"

for args in "--desktop" "--desktop --output BARE-1"; do
    # shellcheck disable=SC2086
    timeout 30 "$wallpaper" run $args --prefs "$tmp/prefs.xml" >"$tmp/out" 2>"$tmp/err"
    status=$?
    [ "$status" -eq 1 ] || fail "run $args exited with $status, not 1: $(cat "$tmp/err")"
    for said in "layer shell" "GNOME" "wallpaper run" "--fullscreen"; do
        grep -q -- "$said" "$tmp/err" || fail "run $args does not say \"$said\": $(cat "$tmp/err")"
    done
    [ "$(grep -c 'layer shell' "$tmp/err")" -eq 1 ] ||
        fail "run $args says it more than once: $(cat "$tmp/err")"
    [ ! -e "$tmp/prefs.xml" ] || fail "run $args wrote the preference file"
done
echo "ok: exit 1 with one message naming the window and --fullscreen, with and without --output"
