#!/usr/bin/env bash
# The shell completions know every command and option the program's --help lists, so they
# never fall behind it; bash and zsh complete monitor names after --output (from `wallpaper
# outputs`) and preference keys after `prefs get/set/unset` (from the program, with those of
# the file --prefs names), and offer no command again once one is given.
#
#   completions.sh WALLPAPER SOURCE_DIR
set -uo pipefail
wallpaper=${1:?usage: completions.sh WALLPAPER SOURCE_DIR}
source_dir=${2:?usage: completions.sh WALLPAPER SOURCE_DIR}
bash_file="$source_dir/packaging/completions/wallpaper.bash"
zsh_file="$source_dir/packaging/completions/_wallpaper"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The user's own settings stay out of it.
export XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/runtime"
# `wallpaper` on PATH is the program, with two monitors to list (there is no display here).
mkdir "$tmp/bin"
cat >"$tmp/bin/wallpaper" <<SCRIPT
#!/bin/sh
if [ "\$1" = outputs ]; then
    printf 'HDMI-1 1920x1080+0+0 landscape primary\nDP-2 1080x1920+1920+0 portrait\n'
    exit 0
fi
exec "$wallpaper" "\$@"
SCRIPT
chmod +x "$tmp/bin/wallpaper"
export PATH="$tmp/bin:$PATH"
keys=$("$wallpaper" prefs list --all | awk '{print $1}' | tr '\n' ' ' | sed 's/ $//')
[ -n "$keys" ] || fail "prefs list --all lists no keys"
"$wallpaper" prefs --prefs "$tmp/own.xml" set --force --kind string Own_key x >/dev/null ||
    fail "cannot store Own_key"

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
    expected=${expected//KEYS/$keys}
    line=${line//TMP/$tmp}
    # shellcheck disable=SC2086
    got=$(complete_line $line "")
    [ "$got" = "$expected" ] || fail "bash completes \"$line\" to \"$got\", not \"$expected\""
done <<'CASES'
wallpaper ctl|--help --output --timeout pause resume toggle next settings reload stop status quality
wallpaper ctl pause|--help --output --timeout
wallpaper ctl quality|automatic battery-saver best
wallpaper ctl --output|HDMI-1 DP-2
wallpaper ctl --output DP-2|--help --output --timeout pause resume toggle next settings reload stop status quality
wallpaper run --desktop --output|HDMI-1 DP-2
wallpaper --desktop --output|HDMI-1 DP-2
wallpaper autostart|--help on off status
wallpaper autostart on|--help
wallpaper run --prefs|FILES
wallpaper prefs|--help --prefs list get set unset path
wallpaper prefs get|KEYS
wallpaper prefs unset|KEYS
wallpaper prefs set|KEYS
wallpaper prefs set --force|KEYS
wallpaper prefs get FPS_key|--help
wallpaper prefs set FPS_key|--help --force --kind
wallpaper prefs set --kind|decimal bool color list string int
wallpaper prefs list|--help --all
wallpaper prefs --prefs TMP/own.xml get|KEYS Own_key
CASES
got=$(complete_line wallpaper prefs get FPS)
[ "$got" = FPS_key ] || fail "bash completes \"wallpaper prefs get FPS\" to \"$got\", not FPS_key"
got=$(complete_line wallpaper ctl pa)
[ "$got" = pause ] || fail "bash completes \"wallpaper ctl pa\" to \"$got\", not pause"
if command -v zsh >/dev/null; then
    zsh -n "$zsh_file" || fail "_wallpaper is not valid zsh"
    # zsh's completion helpers as recorders: what _arguments was given, what compadd offered.
    # WORDS and CURRENT are the line as zsh has it when the function runs.
    complete_zsh() { # CALL WORDS...
        zsh -f -c '
            _arguments() { print -r -- "arguments: $*"; }
            _describe() { :; }
            compadd() { [[ $1 == -a ]] && print -r -- "offered: ${(P)2}"; }
            call=$1; shift; file=$1; shift
            words=("$@"); CURRENT=$#
            source $file >/dev/null
            words=("${(@)words[3,-1]}"); CURRENT=$#words # as after prefs '"'"'*::'"'"'
            $call' _ "$1" "$zsh_file" "${@:2}"
    }
    got=$(complete_zsh _wallpaper_outputs wallpaper ctl --output "")
    [ "$got" = "offered: HDMI-1 DP-2" ] || fail "zsh offers \"$got\" after --output"
    got=$(complete_zsh _wallpaper_pref_keys wallpaper prefs get "")
    [ "$got" = "offered: $keys" ] || fail "zsh offers \"$got\" after prefs get"
    got=$(complete_zsh _wallpaper_pref_keys wallpaper prefs --prefs "$tmp/own.xml" get "")
    [ "$got" = "offered: $keys Own_key" ] || fail "zsh offers \"$got\" for the file of --prefs"
    got=$(complete_zsh _wallpaper_prefs_argument wallpaper prefs get "" | tail -n1)
    [[ $got == "arguments: "*"1:key:_wallpaper_pref_keys"* && $got != *"(list get"* ]] ||
        fail "zsh completes prefs get with \"$got\""
fi
[ "$failures" -eq 0 ] || exit 1
echo "ok: completions cover $(echo $commands | wc -w) commands"
