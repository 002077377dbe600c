#!/usr/bin/env bash
# scripts/run in a stand-in repository whose install-deps, cmake and built program only talk:
# the build's chatter must reach standard error, and the program must get standard output,
# the caller's directory and its arguments untouched.
set -euo pipefail
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

repo="$work/repo"
mkdir -p "$repo/scripts" "$work/bin" "$work/caller dir"
cp "$script" "$repo/scripts/run"
cat >"$repo/scripts/install-deps" <<'SH'
#!/usr/bin/env bash
echo "install-deps: chatter"
SH
cat >"$work/bin/cmake" <<'SH'
#!/usr/bin/env bash
echo "cmake: chatter $*"
if [ "$1" = "--build" ]; then
    mkdir -p build/default/src/desktop
    cat >build/default/src/desktop/wallpaper <<'PROG'
#!/usr/bin/env bash
echo "cwd=$(pwd)"
for a in "$@"; do echo "arg=$a"; done
exit 3
PROG
    chmod +x build/default/src/desktop/wallpaper
fi
SH
chmod +x "$repo/scripts/run" "$repo/scripts/install-deps" "$work/bin/cmake"

cd "$work/caller dir"
set +e
PATH="$work/bin:$PATH" "$repo/scripts/run" simulate "two words" --out shot.png \
    >"$work/out" 2>"$work/err"
code=$?
set -e

fail() {
    echo "FAIL: $1" >&2
    echo "--- stdout:" >&2; cat "$work/out" >&2
    echo "--- stderr:" >&2; cat "$work/err" >&2
    exit 1
}
expected="cwd=$work/caller dir
arg=simulate
arg=two words
arg=--out
arg=shot.png"
[ "$code" -eq 3 ] || fail "the program's exit code $code was not passed on"
[ "$(cat "$work/out")" = "$expected" ] || fail "standard output is not the program's alone"
grep -q "install-deps: chatter" "$work/err" || fail "install-deps output is not on stderr"
grep -q "cmake: chatter --build" "$work/err" || fail "build output is not on stderr"
echo "scripts/run: build output on stderr, program in the caller's directory"
