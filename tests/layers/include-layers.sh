#!/usr/bin/env bash
# Every project include in src/ names a folder at or below the including one's layer
# (docs/architecture.md). The include root is shared, so a header-only include that runs
# back up would otherwise build; this catches it. Usage: include-layers.sh SRC_DIR
set -euo pipefail
src=$1
platform="platform/event platform/host platform/touch platform/engine platform/spline"
logic="settings scene camera interaction motion"
# folder: the include roots it may name (a root is a folder, or the first one of a
# platform package's two). A folder's check covers its own files, not its subfolders: those
# are layers of their own (desktop/display stands on desktop/display/x11).
allowed() {
    case $1 in
    platform/event) echo "platform/event" ;;
    platform/host) echo "platform/event platform/host" ;;
    platform/touch) echo "platform/event platform/touch" ;;
    platform/engine) echo "platform/event platform/host platform/touch platform/engine" ;;
    platform/spline) echo "$platform" ;;
    logic) echo "$platform $logic" ;;
    content) echo "$platform $logic content" ;;
    render) echo "$platform render" ;;
    prefs) echo "$platform prefs" ;;
    desktop/pacing) echo "desktop/pacing" ;;
    desktop/display/monitors) echo "desktop/display/monitors" ;;
    desktop/display/x11) echo "desktop/display/monitors desktop/display/x11" ;;
    desktop/display/wayland) echo "desktop/pacing desktop/display/monitors desktop/display/wayland" ;;
    desktop/display) echo "$platform desktop/display/monitors desktop/display/x11 desktop/display/wayland desktop/display" ;;
    *) return 1 ;;
    esac
}
roots="platform $logic content render prefs desktop"
status=0
for folder in platform/event platform/host platform/touch platform/engine platform/spline \
    logic content render prefs desktop/pacing desktop/display/monitors desktop/display/x11 \
    desktop/display/wayland desktop/display; do
    [ -d "$src/$folder" ] || { echo "no folder $src/$folder" >&2; exit 1; }
    ok=" $(allowed "$folder") "
    while IFS=: read -r file line include; do
        target=${include#*\"}
        target=${target%%\"*}
        root=${target%%/*}
        [[ " $roots " == *" $root "* ]] || continue # a header of the folder's own, or generated
        [ "$root" = platform ] && root=$(echo "$target" | cut -d/ -f1-2)
        [ "$root" = desktop ] && root=${target%/*} # desktop's folders nest: the whole folder
        if [[ $ok != *" $root "* ]]; then
            echo "${file#"$src"/}:$line: includes $target, above $folder" >&2
            status=1
        fi
    done < <(depth=; [[ $folder == desktop/* ]] && depth="-maxdepth 1"
        find "$src/$folder" $depth -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
            xargs -0 -r grep -nH '^#include "' || true)
done
exit $status
