#!/usr/bin/env bash
# `wallpaper ctl` against a desktop background on a virtual X server: status as JSON, pause
# and resume, the next theme, the settings screen, reload and stop; a second `run --desktop`
# hands over to the first and exits 0; with nothing running, ctl exits 1 and says so.
# Exits 77 (skipped) when Xvfb is missing.
#
#   ctl-desktop-xvfb.sh WALLPAPER
set -uo pipefail
wallpaper=${1:?usage: ctl-desktop-xvfb.sh WALLPAPER}
source "$(dirname "$0")/xvfb-lib.sh"
need_tools Xvfb
start_xvfb 320x240
mkdir -m 0700 "$tmp/run"
export XDG_RUNTIME_DIR="$tmp/run" XDG_CONFIG_HOME="$tmp/config"
# Mains power, so the battery setting changes nothing until the end.
mkdir -p "$tmp/power/AC"
echo Mains >"$tmp/power/AC/type"
echo 1 >"$tmp/power/AC/online"
export WALLPAPER_POWER_SUPPLY_DIR="$tmp/power"

ctl() { "$wallpaper" ctl "$@" >"$tmp/out" 2>"$tmp/err"; }

ctl status && fail "ctl status succeeded with nothing running: $(cat "$tmp/out")"
grep -q "^wallpaper ctl: no wallpaper runs on display x11-$DISPLAY" "$tmp/err" ||
    fail "ctl with nothing running says: $(cat "$tmp/err")"

prefs="$tmp/prefs.xml"
cat >"$prefs" <<'XML'
<?xml version='1.0' encoding='utf-8' standalone='yes' ?>
<map>
    <boolean name="RandomColorGradient_key" value="true" />
    <string name="RandomColorGradientList_key">7</string>
    <string name="ColorGradient_key">3</string>
</map>
XML
"$wallpaper" run --desktop --prefs "$prefs" 2>"$tmp/wallpaper.log" &
wallpaper_pid=$!
pids[wallpaper]=$wallpaper_pid
answering() {
    running "$wallpaper_pid" || fail "the wallpaper exited early"
    ctl status
}
wait_for 120 answering || fail "ctl status never answered: $(cat "$tmp/err")"
grep -q '"paused":false' "$tmp/out" || fail "a fresh wallpaper is not running: $(cat "$tmp/out")"
grep -q '"theme":{[^}]*"gradient":3' "$tmp/out" || fail "status lacks the theme: $(cat "$tmp/out")"
# One wallpaper per monitor, each with its socket; the monitor's name is in the status.
socket=$(ls "$tmp/run/livewallpaper/x11-$DISPLAY@"*.sock 2>/dev/null)
[ "$(echo "$socket" | wc -w)" -eq 1 ] || fail "not one monitor socket: $(ls -l "$tmp/run/livewallpaper")"
[ "$(stat -c %a "$socket")" = 600 ] || fail "the socket's mode is $(stat -c %a "$socket"), not 600"
[ "$(stat -c %a "$tmp/run/livewallpaper")" = 700 ] || fail "the socket's directory is not 700"
monitor=${socket##*@}
monitor=${monitor%.sock}
grep -qF "\"monitor\":\"$monitor\"" "$tmp/out" || fail "status lacks monitor $monitor: $(cat "$tmp/out")"

# command, what its answer holds, then what status holds after it
while IFS='|' read -r command answer after; do
    ctl "$command" || fail "ctl $command failed: $(cat "$tmp/err")"
    grep -qF -- "$answer" "$tmp/out" || fail "ctl $command answered: $(cat "$tmp/out")"
    ctl status || fail "ctl status after $command failed: $(cat "$tmp/err")"
    grep -qF -- "$after" "$tmp/out" || fail "status after $command lacks $after: $(cat "$tmp/out")"
done <<'CASES'
pause|paused|"pausedBy":["user"]
toggle|resumed|"paused":false
toggle|paused|"paused":true
resume|resumed|"paused":false
next|theme: gradient 7|"gradient":7
settings|the settings screen opens|"settingsOpen":true
reload|reloaded|"settingsOpen":true
CASES
ctl jump && fail "ctl jump succeeded"
grep -q 'unknown command "jump"' "$tmp/err" || fail "ctl jump says: $(cat "$tmp/err")"

# A second desktop background on the same display hands over to the first.
"$wallpaper" run --desktop --prefs "$prefs" >"$tmp/second.out" 2>"$tmp/second.err"
code=$?
[ "$code" -eq 0 ] || fail "a second run --desktop exited $code: $(cat "$tmp/second.err")"
grep -q "already runs on display x11-$DISPLAY; it opens its settings screen" "$tmp/second.err" ||
    fail "the second run --desktop says: $(cat "$tmp/second.err")"
running "$wallpaper_pid" || fail "the first wallpaper died when the second started"

ctl stop || fail "ctl stop failed: $(cat "$tmp/err")"
exited() { ! running "$wallpaper_pid"; }
wait_for 60 exited || fail "the wallpaper did not stop within 60 seconds of ctl stop"
wait "$wallpaper_pid"
code=$?
wallpaper_pid=""
[ "$code" -eq 0 ] || fail "ctl stop ended the wallpaper with exit code $code"
[ ! -e "$socket" ] || fail "the socket outlived the wallpaper"
ctl status && fail "ctl status succeeded after stop"

# --settings opens the settings screen at start (the one monitor is the primary one).
"$wallpaper" run --desktop --settings --prefs "$prefs" 2>"$tmp/wallpaper.log" &
wallpaper_pid=$!
pids[wallpaper]=$wallpaper_pid
wait_for 120 answering || fail "ctl status never answered with --settings: $(cat "$tmp/err")"
grep -qF '"settingsOpen":true' "$tmp/out" || fail "--settings opened nothing: $(cat "$tmp/out")"
ctl stop || fail "ctl stop failed: $(cat "$tmp/err")"
wait_for 60 exited || fail "the wallpaper did not stop within 60 seconds of ctl stop"
wait "$wallpaper_pid"
wallpaper_pid=""

# On battery: paused with DesktopOnBattery_key 2, until the mains come back (the sleeping
# wallpaper re-checks the power every 5 seconds) and again when they go; at most 30 frames
# a second with 1.
echo 0 >"$tmp/power/AC/online"
mkdir -p "$tmp/power/BAT0"
echo Battery >"$tmp/power/BAT0/type"
echo Discharging >"$tmp/power/BAT0/status"
"$wallpaper" prefs --prefs "$prefs" set DesktopOnBattery_key 2 >/dev/null || fail "prefs set failed"
"$wallpaper" run --desktop --prefs "$prefs" 2>"$tmp/wallpaper.log" &
wallpaper_pid=$!
pids[wallpaper]=$wallpaper_pid
wait_for 120 answering || fail "ctl status never answered on battery: $(cat "$tmp/err")"
grep -qF '"pausedBy":["battery"]' "$tmp/out" || fail "not paused on battery: $(cat "$tmp/out")"
echo 1 >"$tmp/power/AC/online"
status_has() { ctl status && grep -qF -- "$1" "$tmp/out"; }
wait_for 30 status_has '"paused":false' || fail "still paused on mains: $(cat "$tmp/out")"
echo 0 >"$tmp/power/AC/online"
wait_for 30 status_has '"pausedBy":["battery"]' || fail "not paused once unplugged: $(cat "$tmp/out")"
"$wallpaper" prefs --prefs "$prefs" set DesktopOnBattery_key 1 >/dev/null || fail "prefs set failed"
wait_for 30 status_has '"frameRateLimit":30' || fail "not lowered to 30 on battery: $(cat "$tmp/out")"
grep -qF '"paused":false' "$tmp/out" || fail "paused with DesktopOnBattery_key 1: $(cat "$tmp/out")"
ctl stop || fail "ctl stop failed: $(cat "$tmp/err")"
wait_for 60 exited || fail "the wallpaper did not stop within 60 seconds of ctl stop"
wait "$wallpaper_pid"
wallpaper_pid=""
echo "ok: ctl status, pause, toggle, resume, next, settings, reload, stop; a second run --desktop handed over; --settings opened the screen; on battery paused, resumed on mains, paused unplugged, lowered"
