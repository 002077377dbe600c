#!/usr/bin/env bash
# The shell completions know every command and option the program's --help lists, so they
# never fall behind it; bash loads its script without error, and zsh its own where zsh is
# installed.
#
#   completions.sh WALLPAPER SOURCE_DIR
set -uo pipefail
wallpaper=${1:?usage: completions.sh WALLPAPER SOURCE_DIR}
source_dir=${2:?usage: completions.sh WALLPAPER SOURCE_DIR}
bash_file="$source_dir/packaging/completions/wallpaper.bash"
zsh_file="$source_dir/packaging/completions/_wallpaper"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

commands=$("$wallpaper" --help | awk '/^Subcommands:/ {on=1; next} on && /^  [a-z]/ {print $1} on && /^$/ {on=0}')
[ -n "$commands" ] || fail "wallpaper --help lists no commands"
for command in $commands; do
    options=$("$wallpaper" "$command" --help | grep -oE '^ +(-[a-z],)?--[a-z][a-z-]*' | sed 's/.*--/--/' | sort -u)
    subs=$("$wallpaper" "$command" --help | awk '/^Subcommands:/ {on=1; next} on && /^  [a-z]/ {print $1} on && /^$/ {on=0}')
    for file in "$bash_file" "$zsh_file"; do
        grep -qw -- "$command" "$file" || fail "$(basename "$file") lacks the command $command"
        for option in $options $subs; do
            grep -q -- "$option" "$file" || fail "$(basename "$file") lacks $option of $command"
        done
    done
done

# What bash-completion's helpers give the script, then a table of lines and their completions.
complete_line() {
    bash -c '
        _init_completion() {
            words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD
            cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]}
        }
        _filedir() { COMPREPLY=(FILES); }
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        _wallpaper; echo "${COMPREPLY[*]}"' _ "$bash_file" "$@"
}
while IFS='|' read -r line expected; do
    # shellcheck disable=SC2086
    got=$(complete_line $line "")
    [ "$got" = "$expected" ] || fail "bash completes \"$line\" to \"$got\", not \"$expected\""
done <<'CASES'
wallpaper ctl|--help --output --timeout pause resume toggle next settings reload stop status
wallpaper autostart|--help on off status
wallpaper run --prefs|FILES
CASES
got=$(complete_line wallpaper ctl pa)
[ "$got" = pause ] || fail "bash completes \"wallpaper ctl pa\" to \"$got\", not pause"
if command -v zsh >/dev/null; then
    zsh -n "$zsh_file" || fail "_wallpaper is not valid zsh"
fi
[ "$failures" -eq 0 ] || exit 1
echo "ok: completions cover $(echo $commands | wc -w) commands"
