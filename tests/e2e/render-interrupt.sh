#!/usr/bin/env bash
# Ctrl-C (SIGINT) or SIGTERM during `wallpaper render` ends it between frames with 128 +
# the signal and says what was written: a frames folder says how many frames it holds (and
# holds that many); a video so far is closed whole as NAME.partial.mp4 and the final name is
# never written, nor an earlier complete video there touched; a PNG says nothing was written.
#
#   render-interrupt.sh WALLPAPER
set -uo pipefail
wallpaper=${1:?usage: render-interrupt.sh WALLPAPER}
tmp=$(mktemp -d)
render_pid=""
cleanup() {
    [ -n "$render_pid" ] && kill -KILL "$render_pid" 2>/dev/null && wait "$render_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
export XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# An encoder that stores what it is given, so the video's bytes can be counted without ffmpeg.
mkdir "$tmp/bin"
cat >"$tmp/bin/ffmpeg" <<'SCRIPT'
#!/bin/sh
for last; do :; done
exec cat >"${last#file:}"
SCRIPT
chmod +x "$tmp/bin/ffmpeg"
export PATH="$tmp/bin:$PATH"

# Whether the render catches SIGINT and SIGTERM yet (bits 2 and 15 of SigCgt).
catching() {
    local mask
    mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$render_pid/status" 2>/dev/null) || return 1
    [ -n "$mask" ] && (((0x$mask & 0x4002) == 0x4002))
}

# render OUT SIGNAL READY-CHECK: starts a long render, waits for READY-CHECK, signals it.
render() {
    local out=$1 signal=$2 ready=$3
    "$wallpaper" render --out "$out" --frames 100000 --size 64x64 --warmup 0 >"$tmp/out" 2>"$tmp/err" &
    render_pid=$!
    for _ in $(seq 600); do
        eval "$ready" && break
        kill -0 "$render_pid" 2>/dev/null || fail "render $out ended early: $(cat "$tmp/err")"
        sleep 0.05
    done
    eval "$ready" || fail "render $out never got going: $(cat "$tmp/err")"
    kill "-$signal" "$render_pid"
    wait "$render_pid"
    status=$?
    render_pid=""
}

render "$tmp/frames/" INT 'catching && [ -e "$tmp/frames/frame-00002.png" ]'
[ "$status" -eq 130 ] || fail "frames: exit $status, not 130: $(cat "$tmp/err")"
count=$(find "$tmp/frames" -name 'frame-*.png' | wc -l)
grep -qF "interrupted by SIGINT after " "$tmp/err" || fail "frames: $(cat "$tmp/err")"
grep -qF "$tmp/frames/ holds the $count frames written, frame-00000.png to " "$tmp/err" ||
    fail "frames: the folder holds $count frames, but render says: $(cat "$tmp/err")"

echo "an earlier, whole video" >"$tmp/clip.mp4"
render "$tmp/clip.mp4" INT 'catching && [ -s "$tmp/clip.partial.mp4" ]'
[ "$status" -eq 130 ] || fail "video: exit $status, not 130: $(cat "$tmp/err")"
[ "$(cat "$tmp/clip.mp4")" = "an earlier, whole video" ] || fail "video: the final name was written"
[ -s "$tmp/clip.partial.mp4" ] || fail "video: the video so far is gone: $(cat "$tmp/err")"
frames=$(($(stat -c %s "$tmp/clip.partial.mp4") / (64 * 64 * 4)))
grep -qF "the first $frames frames are in $tmp/clip.partial.mp4; $tmp/clip.mp4 was not written" "$tmp/err" ||
    fail "video: $frames frames are in the partial file, but render says: $(cat "$tmp/err")"

render "$tmp/shot.png" TERM catching
[ "$status" -eq 143 ] || fail "png: exit $status, not 143: $(cat "$tmp/err")"
grep -qF "interrupted by SIGTERM" "$tmp/err" && grep -qF "nothing written" "$tmp/err" ||
    fail "png: $(cat "$tmp/err")"
[ ! -e "$tmp/shot.png" ] || fail "png: a file was written"

# A render that is not interrupted names its video whole and leaves no partial file.
"$wallpaper" render --out "$tmp/whole.mp4" --frames 3 --size 64x64 --warmup 0 >/dev/null 2>"$tmp/err" ||
    fail "a whole video failed: $(cat "$tmp/err")"
[ "$(stat -c %s "$tmp/whole.mp4")" -eq $((3 * 64 * 64 * 4)) ] || fail "the whole video is not whole"
[ ! -e "$tmp/whole.partial.mp4" ] || fail "a whole video left its partial file"
echo "ok: frames, video and PNG say what an interrupted render wrote; no cut video takes the name"
