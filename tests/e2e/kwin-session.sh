# Sourced by the KDE tests: KDE Plasma's compositor, kwin_wayland, on a virtual framebuffer of
# 1024x640 with its own session bus and XDG folders, so nothing of the user's is read or
# written. KWin's file capability is refused in containers, so this runs a copy of it without
# one. Exits 77 (skipped) when a tool is missing. Before sourcing, set shooter to the
# kwin-screenshot helper; afterwards WAYLAND_DISPLAY names KWin, $tmp is the scratch
# directory, every pid in kill_at_exit is killed at the end, and shot, fail and wait_for are
# there to use.

for tool in kwin_wayland dbus-daemon gjs convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/install-deps installs it)"
        exit 77
    fi
done
session_log=kwin.log
source "$(dirname "${BASH_SOURCE[0]}")/private-session.sh"

export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(start_bus session)

# A copy carries no file capability, which a container may refuse to grant.
cp "$(command -v kwin_wayland)" "$tmp/kwin_wayland"
export WAYLAND_DISPLAY=kwin-test
KWIN_COMPOSE=O2 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
    "$tmp/kwin_wayland" --virtual --width 1024 --height 640 --socket "$WAYLAND_DISPLAY" \
    --no-lockscreen --no-global-shortcuts --no-kactivities >"$tmp/kwin.log" 2>&1 &
kwin_pid=$!
kwin_ready() {
    kill -0 "$kwin_pid" 2>/dev/null || fail "kwin_wayland exited"
    [ -e "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY.lock" ] &&
        "$shooter" 0 0 8 8 "$tmp/probe.pam" 2>/dev/null
}
wait_for 60 kwin_ready || fail "kwin_wayland did not start, or takes no screenshots"
export LIBGL_ALWAYS_SOFTWARE=1 GSK_RENDERER=cairo

# A screenshot of the whole 1024x640 monitor into $tmp/NAME.png.
shot() { "$shooter" 0 0 1024 640 "$tmp/shot.pam" && convert "$tmp/shot.pam" "$tmp/$1.png"; }
