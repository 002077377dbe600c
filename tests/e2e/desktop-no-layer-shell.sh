#!/usr/bin/env bash
# `wallpaper run --desktop` on a Wayland compositor without the layer shell (as GNOME's) exits
# 3 at once (the status the systemd user unit does not restart on), with one message that
# says so and names what works there (the window and --fullscreen), with or without --output,
# and a desktop notification once a login; `wallpaper outputs` still lists the monitor. The
# menu's settings entry (`run --desktop --settings`) opens the settings in a window instead,
# saying why in a notification.
#
#   desktop-no-layer-shell.sh WALLPAPER WAYLAND_BARE_COMPOSITOR
set -uo pipefail
# A GNOME session would be told about the extension instead.
unset XDG_CURRENT_DESKTOP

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

export XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/config"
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
# notify-send as a recorder: one line per notification.
mkdir "$tmp/bin"
printf '#!/bin/sh\nprintf "%%s|" "$@" >>"%s"\necho >>"%s"\n' "$tmp/notes" "$tmp/notes" >"$tmp/bin/notify-send"
chmod +x "$tmp/bin/notify-send"
export PATH="$tmp/bin:$PATH"
wait_for_notes() { # COUNT
    for _ in $(seq 100); do
        [ -f "$tmp/notes" ] && [ "$(wc -l <"$tmp/notes")" -ge "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

outputs=$("$wallpaper" outputs 2>&1) || fail "wallpaper outputs failed: $outputs"
grep -q '^BARE-1 640x480+0+0 landscape' <<<"$outputs" || fail "wallpaper outputs: $outputs"

for args in "--desktop" "--desktop --output BARE-1"; do
    # shellcheck disable=SC2086
    timeout 30 "$wallpaper" run $args --prefs "$tmp/prefs.xml" >"$tmp/out" 2>"$tmp/err"
    status=$?
    [ "$status" -eq 3 ] || fail "run $args exited with $status, not 3: $(cat "$tmp/err")"
    for said in "layer shell" "GNOME" "wallpaper run" "--fullscreen"; do
        grep -q -- "$said" "$tmp/err" || fail "run $args does not say \"$said\": $(cat "$tmp/err")"
    done
    [ "$(grep -c 'layer shell' "$tmp/err")" -eq 1 ] ||
        fail "run $args says it more than once: $(cat "$tmp/err")"
    [ ! -e "$tmp/prefs.xml" ] || fail "run $args wrote the preference file"
done
wait_for_notes 1 || fail "no notification was sent"
grep -q "cannot show it as its background|.*layer shell" "$tmp/notes" ||
    fail "the notification does not say why: $(cat "$tmp/notes")"
sleep 0.5 # a second notification, were one sent, would be there by now
[ "$(wc -l <"$tmp/notes")" -eq 1 ] || fail "the notice came more than once a login: $(cat "$tmp/notes")"

# The settings entry: a window (drawn offscreen here) that stays up, and a notification. In a
# sanitizer build the system libraries a window needs keep allocations to the end.
rm -f "$tmp/notes"
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" SDL_VIDEODRIVER=offscreen "$wallpaper" run --desktop --settings --prefs "$tmp/prefs.xml" \
    >"$tmp/out" 2>"$tmp/err" &
settings_pid=$!
wait_for_notes 1 || fail "run --desktop --settings sent no notification: $(cat "$tmp/err")"
grep -q "layer shell.*settings open in a window" "$tmp/notes" ||
    fail "the settings notification does not say why: $(cat "$tmp/notes")"
# The window's loop follows the preference file through inotify: once it watches, it runs.
watching() { ls -l "/proc/$settings_pid/fd" 2>/dev/null | grep -q inotify; }
for _ in $(seq 300); do
    watching && break
    kill -0 "$settings_pid" 2>/dev/null || break
    sleep 0.1
done
if ! watching; then
    kill -0 "$settings_pid" 2>/dev/null && ended="is still starting" ||
        { wait "$settings_pid"; ended="ended with $?"; }
    fail "run --desktop --settings opened no window ($ended): $(cat "$tmp/err")"
fi
kill -TERM "$settings_pid"
wait "$settings_pid"
status=$?
[ "$status" -eq 0 ] || fail "the settings window ended with $status on SIGTERM: $(cat "$tmp/err")"
echo "ok: exit 3 with one message naming the window and --fullscreen, with and without"\
    "--output, one notice a login; the settings open in a window"
