#!/usr/bin/env bash
# The manual page the program writes (`--manual-page`, what the build installs): a section
# for every command and subcommand, every control command and every preference key the
# program knows, and the files, environment, exit statuses and examples; groff renders it
# without a warning.
#
#   manual-page.sh WALLPAPER
set -uo pipefail
wallpaper=${1:?usage: manual-page.sh WALLPAPER}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$wallpaper" --manual-page >"$tmp/wallpaper.1" 2>"$tmp/err" || { echo "FAIL: --manual-page: $(cat "$tmp/err")"; exit 1; }
[ -s "$tmp/err" ] && fail "--manual-page wrote to standard error: $(cat "$tmp/err")"
page="$tmp/wallpaper.1"
# roff writes a dash in a name as \-.
roff() { sed 's/-/\\-/g' <<<"$1"; }

for command in run ctl outputs render simulate prefs "prefs list" "prefs get" "prefs set" \
    "prefs unset" "prefs path" gradients autostart; do
    grep -qF ".SS \"wallpaper $command" "$page" || fail "no section for wallpaper $command"
done
# And every command --help lists, whatever is added later.
for command in $("$wallpaper" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 && /^  [a-z]/ {print $1}'); do
    grep -qF ".SS \"wallpaper $command" "$page" || fail "no section for wallpaper $command (from --help)"
done
for option in "--desktop" "--prefs" "--output" "--frames" "--warmup" "--dump" "--timeout" "--all" "--force"; do
    grep -qF "\\fB$(roff "$option")\\fR" "$page" || fail "the page does not describe $option"
done
grep -qF -- "manual\\-page" "$page" && fail "the page shows the hidden --manual-page"

sed -n '/^\.SH "CONTROL COMMANDS"/,/^\.SH /p' "$page" >"$tmp/ctl"
for command in pause resume toggle next settings reload stop status quality; do
    grep -qxF "\\fB$command\\fR" "$tmp/ctl" || fail "CONTROL COMMANDS lacks $command"
done
sed -n '/^\.SH "PREFERENCE KEYS"/,/^\.SH /p' "$page" >"$tmp/keys"
keys=$("$wallpaper" prefs --prefs "$tmp/none.xml" list --all | awk '{print $1}')
[ "$(wc -w <<<"$keys")" -ge 20 ] || fail "prefs list --all gave too few keys: $keys"
for key in $keys; do
    grep -qF "\\fB$key\\fR (" "$tmp/keys" || fail "PREFERENCE KEYS lacks $key"
done
for section in FILES ENVIRONMENT '"EXIT STATUS"' EXAMPLES '"SEE ALSO"'; do
    grep -qxF ".SH $section" "$page" || fail "no $section section"
done
for status in 0 1 2 3 130; do
    sed -n '/^\.SH "EXIT STATUS"/,/^\.SH /p' "$page" | grep -qxF ".B $status" || fail "EXIT STATUS lacks $status"
done
grep -qF 'preferences.xml' "$page" || fail "FILES does not name the preference file"
grep -qF 'XDG_RUNTIME_DIR' "$page" || fail "ENVIRONMENT does not name XDG_RUNTIME_DIR"

if command -v groff >/dev/null; then
    groff -man -Tutf8 -ww -z "$page" 2>"$tmp/warnings"
    [ -s "$tmp/warnings" ] && fail "groff warns: $(head -n 5 "$tmp/warnings")"
else
    echo "note: groff is not installed; the page was not rendered"
fi
[ "$failures" -eq 0 ] || exit 1
echo "ok: $(grep -c '^\.SS' "$page") command sections, $(wc -w <<<"$keys") keys, the fixed sections"
