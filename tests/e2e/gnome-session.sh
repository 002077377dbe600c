# Sourced by the GNOME tests: a headless GNOME Shell (Wayland only, two virtual monitors) with
# its own session and system buses, HOME and XDG folders under the test's scratch directory,
# so nothing of the user's is read or written. Exits 77 (skipped) when a tool is missing.
#
# Before sourcing, set gnome_extensions to the extension folders to install (each named by
# its UUID) and gnome_enabled to the UUIDs enabled at start. The test helper extension,
# which turns on the shell's unsafe mode so that Eval and Screenshot answer gdbus, is always
# installed and enabled. Afterwards WAYLAND_DISPLAY names the shell, $tmp is the scratch
# directory, every pid in kill_at_exit is killed at the end, and shell_eval, screenshot and
# wait_for are there to use.

for tool in gnome-shell dbus-daemon gdbus gsettings convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/install-deps installs it)"
        exit 77
    fi
done

gnome_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
session_log=shell.log
source "$(dirname "${BASH_SOURCE[0]}")/private-session.sh"
mkdir -p "$XDG_DATA_HOME/gnome-shell/extensions"

# The shell asks the login manager and others on the system bus; with none there it goes on.
export DBUS_SYSTEM_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS
DBUS_SYSTEM_BUS_ADDRESS=$(start_bus system)
DBUS_SESSION_BUS_ADDRESS=$(start_bus session "<standard_session_servicedirs/>")

helper_uuid=test-helper@livewallpaper.test
cp -r "$gnome_dir/gnome-test-helper" "$XDG_DATA_HOME/gnome-shell/extensions/$helper_uuid"
for extension in "${gnome_extensions[@]}"; do
    cp -r "$extension" "$XDG_DATA_HOME/gnome-shell/extensions/"
done
enabled="'$helper_uuid'"
for uuid in "${gnome_enabled[@]}"; do
    enabled="$enabled, '$uuid'"
done
# A plain background of a known colour, no animations, no blanking or locking on its own.
{
    gsettings set org.gnome.shell enabled-extensions "[$enabled]" &&
        gsettings set org.gnome.shell welcome-dialog-last-shown-version "'999'" &&
        gsettings set org.gnome.desktop.background picture-options "'none'" &&
        gsettings set org.gnome.desktop.background color-shading-type "'solid'" &&
        gsettings set org.gnome.desktop.background primary-color "'#204a87'" &&
        gsettings set org.gnome.desktop.interface enable-animations false &&
        gsettings set org.gnome.desktop.notifications show-banners false &&
        gsettings set org.gnome.desktop.interface enable-hot-corners false &&
        gsettings set org.gnome.desktop.session idle-delay 0 &&
        gsettings set org.gnome.desktop.screensaver lock-enabled false
} 2>"$tmp/gsettings.stderr" || fail "gsettings could not prepare the session"

export WAYLAND_DISPLAY=gnome-test
gnome-shell --headless --wayland --no-x11 --wayland-display="$WAYLAND_DISPLAY" \
    --virtual-monitor "${gnome_monitor_1:-1024x640}" \
    --virtual-monitor "${gnome_monitor_2:-800x600}" >"$tmp/shell.log" 2>&1 &
shell_pid=$!

# Runs JavaScript in the shell and prints what it returned (a string is printed as is).
shell_eval() {
    local reply
    reply=$(gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.gnome.Shell.Eval "$1" 2>&1) || return 1
    [[ "$reply" == "(true, "* ]] || { echo "$reply" >&2; return 1; }
    reply=${reply#(true, \'}
    reply=${reply%\')}
    reply=${reply#\"}
    echo "${reply%\"}"
}
shell_ready() {
    kill -0 "$shell_pid" 2>/dev/null || fail "gnome-shell exited"
    [ "$(shell_eval 'Main.layoutManager.monitors.length' 2>/dev/null)" = 2 ]
}
wait_for 60 shell_ready || fail "gnome-shell did not start with two monitors"
# It starts in the overview, once its start-up is over.
out_of_overview() {
    [ "$(shell_eval 'Main.layoutManager._startingUp')" = false ] || return 1
    shell_eval 'Main.overview.hide()' >/dev/null
    [ "$(shell_eval 'Main.overview.visible || Main.overview.animationInProgress')" = false ]
}
wait_for 20 out_of_overview || fail "the shell stays in the overview"

# A screenshot of the whole stage (both monitors side by side) into FILE.
screenshot() {
    gdbus call --session --dest org.gnome.Shell.Screenshot --object-path /org/gnome/Shell/Screenshot \
        --method org.gnome.Shell.Screenshot.Screenshot false false "$1" >/dev/null 2>&1 &&
        [ -s "$1" ]
}
