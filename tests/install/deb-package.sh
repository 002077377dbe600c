#!/usr/bin/env bash
# `cpack -G DEB`: the package installs the program and its files under /usr and /etc, and
# depends on the shared libraries the program links (found by dpkg-shlibdeps). Its copyright
# file is where Debian looks, the autostart entry under /etc is a configuration file (an
# administrator's edit survives an upgrade), the description names both display servers,
# and a desktop that cannot have the background ends the login's autostart for good rather
# than in a restart loop. Exits 77 (skipped) without the Debian tools.
#
#   deb-package.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: deb-package.sh BUILD_DIR}
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/install-deps installs it)"
        exit 77
    fi
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/log" 2>&1; then
    echo "FAIL: cpack -G DEB failed:"
    cat "$tmp/log"
    exit 1
fi
deb=$(find "$tmp" -maxdepth 1 -name '*.deb' | head -n1)
[ -n "$deb" ] || { echo "FAIL: cpack wrote no .deb: $(ls "$tmp")"; exit 1; }

dpkg-deb -c "$deb" | awk '{print $NF}' >"$tmp/files"
for file in ./usr/bin/wallpaper ./usr/share/man/man1/wallpaper.1.gz ./usr/share/doc/livewallpaper/README.md \
    ./usr/share/bash-completion/completions/wallpaper ./usr/share/zsh/vendor-completions/_wallpaper \
    ./usr/share/doc/livewallpaper/copyright \
    ./usr/share/applications/livewallpaper-settings.desktop ./etc/xdg/autostart/livewallpaper.desktop \
    ./usr/lib/systemd/user/livewallpaper.service; do
    grep -qxF "$file" "$tmp/files" || fail "the package lacks $file"
done
if grep -qE '^\./usr/local/|\.a$|_tests$' "$tmp/files"; then
    fail "the package holds build files or /usr/local: $(grep -E '^\./usr/local/|\.a$|_tests$' "$tmp/files")"
fi

[ "$(dpkg-deb -f "$deb" Package)" = livewallpaper ] || fail "the package is not named livewallpaper"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2 libepoxy0 libpng16 libpugixml libc6 libstdc++6 libegl-mesa0; do
    [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in bash-completion libdecor-0-plugin-1-cairo libnotify-bin; do
    [[ ", $recommends," == *", $package,"* ]] || fail "Recommends lacks $package: $recommends"
done
description=$(dpkg-deb -f "$deb" Description)
for word in X11 Wayland "layer shell"; do
    [[ $description == *"$word"* ]] || fail "the description does not name $word: $description"
done
dpkg-deb -e "$deb" "$tmp/control"
[ "$(cat "$tmp/control/conffiles" 2>/dev/null)" = /etc/xdg/autostart/livewallpaper.desktop ] ||
    fail "conffiles does not list the autostart entry alone: $(cat "$tmp/control/conffiles" 2>&1)"

dpkg-deb -x "$deb" "$tmp/root"
copyright="$tmp/root/usr/share/doc/livewallpaper/copyright"
head -n1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in Debian's machine-readable format: $(head -n1 "$copyright")"
# Every license a stanza names has its text in a stand-alone paragraph.
for license in $(sed -n 's/^License: //p' "$copyright" | sort -u); do
    [ "$(grep -c -- "^License: $license\$" "$copyright")" -ge 2 ] ||
        fail "the copyright file names $license without its text"
done
# 3 is what the program exits with where the desktop cannot have the background.
grep -qxF "RestartPreventExitStatus=3" "$tmp/root/usr/lib/systemd/user/livewallpaper.service" ||
    fail "the user unit restarts the wallpaper where the desktop cannot have it"
grep -qxF "X-GNOME-AutoRestart=false" "$tmp/root/etc/xdg/autostart/livewallpaper.desktop" ||
    fail "the autostart entry may be restarted"
grep -qxF "Exec=/usr/bin/wallpaper run --desktop" "$tmp/root/etc/xdg/autostart/livewallpaper.desktop" ||
    fail "the packaged autostart entry does not start /usr/bin/wallpaper"
[ "$failures" -eq 0 ] || exit 1
echo "ok: $(basename "$deb"), $(wc -l <"$tmp/files") entries, Depends: $depends"
