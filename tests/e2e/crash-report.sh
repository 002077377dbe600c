#!/usr/bin/env bash
# A fatal signal makes the wallpaper say so with a backtrace of its own on standard error,
# and still ends it by that signal (status 128 + N), so core dumps and supervisors see the
# crash as before. Exits 77 (skipped) in a sanitizer build, where the sanitizer reports.
#
#   crash-report.sh WALLPAPER
set -uo pipefail
wallpaper=${1:?usage: crash-report.sh WALLPAPER}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    cat "$tmp/stderr"
    exit 1
}

for signal in SEGV BUS FPE ILL ABRT; do
    "$wallpaper" simulate --frames 100000000 --dump /dev/null 2>"$tmp/stderr" &
    pid=$!
    sleep 0.3
    kill "-$signal" "$pid"
    wait "$pid"
    status=$?
    if grep -q "Sanitizer" "$tmp/stderr"; then
        echo "skipped: a sanitizer build reports fatal signals itself"
        exit 77
    fi
    expected=$((128 + $(kill -l "$signal")))
    [ "$status" -eq "$expected" ] || fail "SIG$signal ended it with $status, not $expected"
    grep -q "^wallpaper: fatal signal SIG$signal" "$tmp/stderr" || fail "SIG$signal: no report"
    # Frames name the program with an offset that addr2line resolves.
    frames=$(grep -c "wallpaper(.*+0x[0-9a-f]*)" "$tmp/stderr")
    [ "$frames" -ge 3 ] || fail "SIG$signal: only $frames frames of the program in the report"
done
echo "ok: each fatal signal is reported with a backtrace and ends the program as before"
