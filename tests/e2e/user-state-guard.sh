#!/usr/bin/env bash
# Stands in for the runtime and configuration folders of the user running the tests: ctest
# points XDG_RUNTIME_DIR and XDG_CONFIG_HOME of every end-to-end test here, and each test must
# make folders of its own. Whatever a test leaves here would have landed in the user's own.
#
#   user-state-guard.sh setup DIR    empties DIR and makes runtime/ (mode 700) and config/ in it
#   user-state-guard.sh check DIR    fails, listing it, if anything was left in either
set -uo pipefail
action=${1:?usage: user-state-guard.sh setup|check DIR}
dir=${2:?usage: user-state-guard.sh setup|check DIR}
case "$action" in
setup)
    rm -rf "$dir"
    mkdir -p "$dir/config" && mkdir -m 700 "$dir/runtime"
    ;;
check)
    left=$(find "$dir/runtime" "$dir/config" -mindepth 1 2>&1)
    if [ -n "$left" ]; then
        echo "FAIL: a test wrote into the runtime or configuration folder it was given" \
            "instead of one of its own:"
        echo "$left"
        exit 1
    fi
    echo "nothing was left in the caller's runtime and configuration folders"
    ;;
*)
    echo "usage: user-state-guard.sh setup|check DIR" >&2
    exit 2
    ;;
esac
