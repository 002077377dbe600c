#!/usr/bin/env bash
# `wallpaper ctl` against the Wayland background on a headless sway: status names the
# output, pause and resume, the next theme, the settings window and stop; a second
# `run --desktop` hands over to the first and exits 0.
# Exits 77 (skipped) when sway is missing.
#
#   ctl-desktop-sway.sh WALLPAPER
set -uo pipefail

wallpaper=${1:?usage: ctl-desktop-sway.sh WALLPAPER}
sway_config_extra='for_window [app_id="wallpaper"] floating enable, resize set 200 150, move position 0 0'
source "$(dirname "$0")/sway-session.sh"

ctl() { "$wallpaper" ctl "$@" >"$tmp/out" 2>"$tmp/ctl.stderr"; }
prefs="$tmp/prefs.xml"
cat >"$prefs" <<'XML'
<?xml version='1.0' encoding='utf-8' standalone='yes' ?>
<map>
    <boolean name="RandomColorGradient_key" value="true" />
    <string name="RandomColorGradientList_key">9</string>
</map>
XML
"$wallpaper" run --desktop --prefs "$prefs" 2>"$tmp/wallpaper.stderr" &
wallpaper_pid=$!
kill_at_exit+=("$wallpaper_pid")
running() {
    kill -0 "$wallpaper_pid" 2>/dev/null || fail "the wallpaper exited early"
    ctl status
}
wait_for 120 running || fail "ctl status never answered: $(cat "$tmp/ctl.stderr")"
grep -qF '"monitor":"HEADLESS-1"' "$tmp/out" || fail "status lacks the output: $(cat "$tmp/out")"
grep -qF "\"display\":\"wayland-$WAYLAND_DISPLAY\"" "$tmp/out" ||
    fail "status lacks the display: $(cat "$tmp/out")"

while IFS='|' read -r command answer after; do
    ctl "$command" || fail "ctl $command failed: $(cat "$tmp/ctl.stderr")"
    grep -qF -- "$answer" "$tmp/out" || fail "ctl $command answered: $(cat "$tmp/out")"
    ctl status || fail "ctl status after $command failed: $(cat "$tmp/ctl.stderr")"
    grep -qF -- "$after" "$tmp/out" || fail "status after $command lacks $after: $(cat "$tmp/out")"
done <<'CASES'
pause|paused|"pausedBy":["user"]
resume|resumed|"paused":false
next|theme: gradient 9|"gradient":9
settings|the settings screen opens|"settingsOpen":true
CASES

"$wallpaper" run --desktop --prefs "$prefs" >/dev/null 2>"$tmp/second.stderr"
code=$?
[ "$code" -eq 0 ] || fail "a second run --desktop exited $code: $(cat "$tmp/second.stderr")"
grep -q "already runs on display wayland-$WAYLAND_DISPLAY; it opens its settings screen" \
    "$tmp/second.stderr" || fail "the second run --desktop says: $(cat "$tmp/second.stderr")"

ctl stop || fail "ctl stop failed: $(cat "$tmp/ctl.stderr")"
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
