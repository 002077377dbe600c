#!/usr/bin/env bash
# `cmake --install` into a DESTDIR, for the Debian prefix /usr and the default /usr/local:
# the program runs from there, the manual page, completions, desktop entry, autostart entry
# and user unit are where the session and the shells look, and the entries start the
# installed program.
#
#   install-tree.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: install-tree.sh BUILD_DIR}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# prefix, system configuration directory
for case in "/usr /etc" "/usr/local /usr/local/etc"; do
    read -r prefix etc <<<"$case"
    root="$tmp/root$(echo "$prefix" | tr / _)"
    if ! DESTDIR="$root" cmake --install "$build" --prefix "$prefix" >"$tmp/log" 2>&1; then
        fail "cmake --install --prefix $prefix failed: $(cat "$tmp/log")"
        continue
    fi
    for file in \
        "$prefix/bin/wallpaper" \
        "$prefix/share/man/man1/wallpaper.1.gz" \
        "$prefix/share/bash-completion/completions/wallpaper" \
        "$prefix/share/zsh/vendor-completions/_wallpaper" \
        "$prefix/share/applications/livewallpaper-settings.desktop" \
        "$etc/xdg/autostart/livewallpaper.desktop" \
        "$prefix/lib/systemd/user/livewallpaper.service" \
        "$prefix/share/doc/livewallpaper/README.md" \
        "$prefix/share/doc/livewallpaper/docs/commands.md" \
        "$prefix/share/gnome-shell/extensions/livewallpaper@localhost/metadata.json" \
        "$prefix/share/gnome-shell/extensions/livewallpaper@localhost/extension.js"; do
        [ -s "$root$file" ] || fail "prefix $prefix: $file is missing or empty"
    done
    # The GNOME Shell extension adopts windows of the installed program only.
    grep -qF "const kWallpaperProgram = '$prefix/bin/wallpaper';" \
        "$root$prefix/share/gnome-shell/extensions/livewallpaper@localhost/extension.js" ||
        fail "prefix $prefix: the GNOME Shell extension does not name $prefix/bin/wallpaper"
    # Nothing of the build's own (static libraries, headers, tests) is installed.
    extra=$(cd "$root" && find . -type f \( -name '*.a' -o -name '*.h' -o -name '*_tests' \))
    [ -z "$extra" ] || fail "prefix $prefix: build files installed: $extra"

    version=$("$root$prefix/bin/wallpaper" --version 2>&1)
    [[ $version =~ ^wallpaper\ [0-9]+\.[0-9]+\.[0-9]+$ ]] ||
        fail "prefix $prefix: the installed wallpaper --version says \"$version\""
    man="$tmp/wallpaper.1"
    if gzip -dc "$root$prefix/share/man/man1/wallpaper.1.gz" >"$man" 2>/dev/null; then
        grep -q '^\.TH WALLPAPER "1"' "$man" || fail "the manual page has no WALLPAPER(1) title"
        grep -q "${version#wallpaper }" "$man" || fail "the manual page lacks the version"
        grep -q 'ctl' "$man" || fail "the manual page does not list the commands"
    fi

    # The entries start the installed program with the right arguments.
    expect_line() {
        grep -qxF "$2" "$root$1" || fail "prefix $prefix: $1 lacks the line \"$2\": $(cat "$root$1")"
    }
    expect_line "$prefix/share/applications/livewallpaper-settings.desktop" \
        "Exec=$prefix/bin/wallpaper run --desktop --settings"
    expect_line "$etc/xdg/autostart/livewallpaper.desktop" "Exec=$prefix/bin/wallpaper run --desktop"
    expect_line "$prefix/lib/systemd/user/livewallpaper.service" \
        "ExecStart=$prefix/bin/wallpaper run --desktop"
    expect_line "$prefix/lib/systemd/user/livewallpaper.service" "WantedBy=graphical-session.target"
    if command -v desktop-file-validate >/dev/null; then
        for entry in "$prefix/share/applications/livewallpaper-settings.desktop" \
            "$etc/xdg/autostart/livewallpaper.desktop"; do
            desktop-file-validate "$root$entry" >"$tmp/validate" 2>&1 ||
                fail "$entry does not validate: $(cat "$tmp/validate")"
        done
    else
        echo "note: desktop-file-validate is missing (scripts/install-deps installs it); entries not validated"
    fi
done
[ "$failures" -eq 0 ] || exit 1
echo "ok: install trees for /usr and /usr/local"
