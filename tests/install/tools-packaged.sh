#!/usr/bin/env bash
# Every program the scripts and the test scripts call comes from a package that a minimal
# Debian 12 system has or that scripts/install-deps installs (named there, or pulled in by
# one named there), so a tool that only happens to be on this machine fails here and not
# on the next fresh machine. Reads the commands at the start of each shell command line and
# the tools named to need_tools, `for tool in` and `command -v`; maps each to its package
# with dpkg -S. Exits 77 (skipped) without dpkg.
#
#   tools-packaged.sh SOURCE_DIR
set -uo pipefail
source_dir=${1:?usage: tools-packaged.sh SOURCE_DIR}
command -v dpkg-query >/dev/null || { echo "skipped: dpkg is not installed"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Tools a script checks for and does without, each with the reason it may be missing.
declare -A optional=(
    [sudo]="install-deps: only a user who is not root needs it"
    [npm]="install-deps installs it itself before the page's test client"
)

# fresh-debian.sh installs its own host tools, and this one calls only what it checks; the
# rest run on the machine under test.
scripts=()
while IFS= read -r file; do
    scripts+=("$file")
done < <(cd "$source_dir" && {
    ls scripts/* .ci/run
    find tests -name '*.sh' -not -path '*/node_modules/*' -not -name fresh-debian.sh -not -name tools-packaged.sh
} | sort -u)

# The words in command position, and the tools scripts test for, one "tool script" a line.
uses=$(cd "$source_dir" && for file in "${scripts[@]}"; do
    sed -e 's/^[[:space:]]*#.*//' -e 's/[[:space:]]#[^"'\'']*$//' "$file" | awk -v file="$file" '
        # heredocs hold data, not commands
        heredoc != "" { if ($0 ~ "^[[:space:]]*" heredoc "$") heredoc = ""; next }
        /<<-?[[:space:]]*'\''?[A-Z]+'\''?/ {
            match($0, /<<-?[[:space:]]*'\''?[A-Z]+/); h = substr($0, RSTART, RLENGTH)
            gsub(/[<'\''[:space:]-]/, "", h); heredoc = h
        }
        # a case pattern ("gcc)") is no command
        /^[[:space:]]*[A-Za-z0-9_*|" -]+\)/ { sub(/^[^)]*\)/, "") }
        {
            line = $0
            if (line ~ /need_tools |for tool in |command -v /) {
                rest = line
                sub(/.*(need_tools|for tool in|command -v)[[:space:]]+/, "", rest)
                sub(/;.*/, "", rest); sub(/[>|&)].*/, "", rest)
                n = split(rest, words, /[[:space:]]+/)
                for (i = 1; i <= n; i++) if (words[i] ~ /^[A-Za-z][A-Za-z0-9+._-]*$/) print words[i], file
            }
            # Command position: the line start, or after | && || ; $( ! then do else exec time
            gsub(/\$\(|\|\||&&|[|;`(]/, "\n", line)
            m = split(line, parts, "\n")
            for (j = 1; j <= m; j++) {
                p = parts[j]
                sub(/^[[:space:]]*/, "", p)
                while (p ~ /^(!|then|do|else|elif|if|while|until|exec|time|sudo|env|[A-Za-z_][A-Za-z0-9_]*=[^[:space:]]*)[[:space:]]+/)
                    sub(/^[^[:space:]]+[[:space:]]+/, "", p)
                split(p, w, /[[:space:]]+/)
                if (w[1] ~ /^[A-Za-z][A-Za-z0-9+._-]*$/) print w[1], file
            }
        }'
done | sort -u)

# The packages named in install-deps' lists.
named=$(sed -n '/^[a-z_]*packages=($/,/^)$/p' "$source_dir/scripts/install-deps" |
    sed -e 's/#.*//' -e '/packages=(/d' -e '/^)$/d' | tr -s '[:space:]' '\n' | grep -v '^$' | sort -u)
[ -n "$named" ] || fail "found no package lists in scripts/install-deps"

# What those pull in, over the installed packages' Depends and Pre-Depends (alternatives
# count each), and what a minimal system has (Essential, or priority required).
allowed=$(dpkg-query -W -f='${db:Status-Status}\t${Package}\t${Essential}\t${Priority}\t${Provides}\t${Pre-Depends}, ${Depends}\n' 2>/dev/null |
    awk -F'\t' -v named="$named" '
    $1 != "installed" { next }
    {
        pkg = $2; installed[pkg] = 1
        if ($3 == "yes" || $4 == "required") base[pkg] = 1
        n = split($5, prov, /,[[:space:]]*/)
        for (i = 1; i <= n; i++) { v = prov[i]; sub(/[[:space:]].*/, "", v); if (v != "") provider[v] = provider[v] " " pkg }
        deps[pkg] = $6
    }
    END {
        split(named, start, "\n")
        for (i in start) if (start[i] != "") queue[++tail] = start[i]
        for (b in base) queue[++tail] = b
        for (head = 1; head <= tail; head++) {
            p = queue[head]; sub(/:.*/, "", p)
            if (p in seen) continue
            seen[p] = 1
            if (p in provider) { k = split(provider[p], pp, " "); for (i = 1; i <= k; i++) queue[++tail] = pp[i] }
            if (!(p in installed)) continue
            n = split(deps[p], d, /[,|][[:space:]]*/)
            for (i = 1; i <= n; i++) { q = d[i]; sub(/^[[:space:]]*/, "", q); sub(/[[:space:](].*/, "", q); if (q != "") queue[++tail] = q }
        }
        for (p in seen) print p
    }' | sort -u)

# One line per program: "tool path file", the path where the distribution puts programs
# (/usr/local is the administrator's, never a package's), empty when there is none.
declare -A first_file=()
programs=()
while read -r tool file; do
    [ -n "$tool" ] && [ -z "${first_file[$tool]:-}" ] || continue
    # Builtins, keywords and the scripts' own functions are no programs.
    case "$(type -t "$tool" 2>/dev/null)" in
    builtin | keyword) continue ;;
    esac
    grep -qE "^[[:space:]]*(function[[:space:]]+)?$tool[[:space:]]*\(\)" "$source_dir/$file" \
        "$source_dir/tests/e2e/xvfb-lib.sh" "$source_dir/tests/e2e/sway-session.sh" && continue
    first_file[$tool]=$file
    programs+=("$tool")
done <<<"$uses"

declare -A path_of=()
paths=()
for tool in "${programs[@]}"; do
    for dir in /usr/bin /usr/sbin /bin /sbin; do
        if [ -x "$dir/$tool" ]; then
            path_of[$tool]=$(readlink -f "$dir/$tool")
            paths+=("${path_of[$tool]}")
            break
        fi
    done
done
# dpkg knows a file by the path its package gave, /bin or /usr/bin alike on a merged /usr.
declare -A owner_of=()
while IFS= read -r line; do
    owner=${line%%: *}
    owner_of[${line#*: }]=${owner%%[:,]*}
done < <(dpkg -S "${paths[@]}" "${paths[@]/#\/usr\//\/}" 2>/dev/null)

checked=0
for tool in "${programs[@]}"; do
    file=${first_file[$tool]}
    path=${path_of[$tool]:-}
    if [ -z "$path" ]; then
        # A word in command position that names no program is no call (an argument continued
        # from the line before, say); a tool a script tests for must be there.
        if grep -qE "(need_tools|for tool in|command -v)[^;]*[[:space:]]$tool([[:space:];]|\$)" \
            "$source_dir/$file"; then
            [ -n "${optional[$tool]:-}" ] ||
                fail "$file needs $tool, which no installed package has: add one to scripts/install-deps"
        fi
        continue
    fi
    owner=${owner_of[$path]:-${owner_of[${path#/usr}]:-}}
    checked=$((checked + 1))
    if [ -z "$owner" ]; then
        fail "$file calls $tool ($path), which no Debian package installs"
    elif ! grep -qxF "$owner" <<<"$allowed" && [ -z "${optional[$tool]:-}" ]; then
        fail "$file calls $tool from $owner, which scripts/install-deps does not install: add it"
    fi
done
[ "$checked" -ge 20 ] || fail "found only $checked programs called; is the scan broken?"
[ $failures -eq 0 ] || exit 1
echo "ok: the $checked programs the scripts call come from packages install-deps installs"
