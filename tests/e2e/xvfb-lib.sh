# Shared by the X11 end-to-end scripts: sourced, not run. Gives a private virtual X server on
# a free display, a temporary folder holding the script's own runtime and configuration
# folders, polling, failure reports and clean-up of every process the script started (and
# only those).
#
#   need_tools TOOL...         exit 77 (skipped) naming the first tool that is missing
#   start_xvfb WxH             an Xvfb of that screen size; sets DISPLAY
#   start_bg NAME CMD...       runs CMD in the background, stderr to $tmp/NAME.log; its pid
#                              is in pids[NAME] and is ended on exit
#   wait_for SECONDS CMD...    polls CMD every 0.2 s until it succeeds
#   running PID                the process runs (a zombie does not)
#   cpu_ticks PID              utime + stime of a process so far, in clock ticks
#   fail MESSAGE               prints it and the logs, exits 1

tmp=$(mktemp -d)
# Runtime and configuration folders of the test's own, never the caller's.
mkdir -m 700 "$tmp/runtime" && mkdir "$tmp/config"
export XDG_RUNTIME_DIR="$tmp/runtime" XDG_CONFIG_HOME="$tmp/config"
declare -A pids=()
xvfb_pid=""

need_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "skipped: $tool is not installed (scripts/install-deps installs it)"
            exit 77
        fi
    done
}

cleanup() {
    local name
    for name in "${!pids[@]}"; do
        kill -KILL "${pids[$name]}" 2>/dev/null
    done
    for name in "${!pids[@]}"; do
        wait "${pids[$name]}" 2>/dev/null
    done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    local log
    for log in "$tmp"/*.log; do
        [ -s "$log" ] || continue
        echo "--- $(basename "$log"):"
        tail -n 40 "$log"
    done
    exit 1
}

wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.2
    done
}

start_xvfb() {
    # Xvfb picks a free display itself and writes its number once it accepts clients; it
    # must not reset when its last client leaves, which would drop monitors set by xrandr.
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
    xvfb_pid=$!
    wait_for 30 test -s "$tmp/display" || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$tmp/display")"
    # On a loaded machine the server may name its display before it answers.
    wait_for 30 eval 'xwininfo -root >/dev/null 2>&1' || fail "Xvfb on $DISPLAY does not answer"
    export LIBGL_ALWAYS_SOFTWARE=1
    # In a sanitizer build: the system libraries a window needs keep allocations to the end.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}

start_bg() {
    local name=$1
    shift
    "$@" 2>"$tmp/$name.log" >/dev/null &
    pids[$name]=$!
}

# True while PID runs. A process that ended but is not yet reaped (a zombie, as an orphan
# stays where nothing reaps it) still answers kill -0, so that is not asked.
running() {
    local state
    state=$(awk '{sub(/^.*\) /, ""); print $1}' "/proc/$1/stat" 2>/dev/null) && [ "$state" != Z ]
}

cpu_ticks() {
    # Fields 14 and 15 of /proc/PID/stat, counted after the command name's closing bracket.
    awk '{sub(/^.*\) /, ""); print $12 + $13}' "/proc/$1/stat"
}

# The top-level windows from the top of the stack down: the window manager's clients when
# one runs (the root's children are then its frames), else the root's children.
top_level_windows() {
    local listed
    listed=$(xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | grep -o '0x[0-9a-f]*')
    if [ -n "$listed" ]; then
        echo "$listed" | tac
    else
        xwininfo -root -children 2>/dev/null | awk '/^ +0x/ {print $1}'
    fi
}

# The ids of the mapped top-level windows whose _NET_WM_WINDOW_TYPE is TYPE (e.g. DESKTOP,
# NORMAL) and whose name matches PATTERN, from the top of the stack down.
windows_of_type() {
    local type=$1 pattern=${2:-}
    local id
    for id in $(top_level_windows); do
        xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "_NET_WM_WINDOW_TYPE_$type" ||
            continue
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
        if [ -n "$pattern" ]; then
            xprop -id "$id" WM_NAME 2>/dev/null | grep -q "$pattern" || continue
        fi
        echo "$id"
    done
}

# "X,Y WxH" of a window, in root coordinates.
window_geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X:/ {x=$4}
        /Absolute upper-left Y:/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2}
        END {print x "," y " " w "x" h}'
}

# A window manager that keeps the stacking list and window states, and, with "composited",
# a compositor under it (where X11 itself no longer tells a covered window).
start_desktop_session() {
    if [ "${1:-}" = composited ]; then
        start_bg xcompmgr xcompmgr
    fi
    start_bg openbox openbox --sm-disable
    wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    wait_for 30 wm_ready || fail "the window manager did not start"
}

# A preference file for quick tests: a low frame rate keeps the CPU rasteriser's share small.
write_quick_prefs() {
    cat >"$1" <<'XML'
<?xml version='1.0' encoding='utf-8' standalone='yes' ?>
<map>
    <string name="FPS_key">15</string>
</map>
XML
}

# The pid of the supervised wallpaper process drawing on monitor NAME, children of PARENT.
wallpaper_on() {
    local parent=$1 name=$2 pid
    for pid in $(pgrep -P "$parent"); do
        # A process may end between listing and reading it.
        { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -q -- "--output $name " &&
            echo "$pid"
    done
}

# CPU ticks PID uses over SECONDS.
cpu_over() {
    local before after
    before=$(cpu_ticks "$1") || return 1
    sleep "$2"
    after=$(cpu_ticks "$1") || return 1
    echo $((after - before))
}
