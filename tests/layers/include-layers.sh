#!/usr/bin/env bash
# Every project include in src/ names a folder at or below the including one's layer
# (docs/architecture.md). The include root is shared, so a header-only include that runs
# back up would otherwise build; this catches it. Usage: include-layers.sh SRC_DIR
set -euo pipefail
src=$1
platform="platform/event platform/host platform/touch platform/engine platform/spline"
logic="settings scene camera interaction motion"
# folder: the include roots it may name (a root is a folder, or the first one of a
# platform package's two).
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
    *) return 1 ;;
    esac
}
roots="platform $logic content render prefs desktop"
status=0
for folder in platform/event platform/host platform/touch platform/engine platform/spline \
    logic content render prefs; do
    [ -d "$src/$folder" ] || { echo "no folder $src/$folder" >&2; exit 1; }
    ok=" $(allowed "$folder") "
    while IFS=: read -r file line include; do
        target=${include#*\"}
        target=${target%%\"*}
        root=${target%%/*}
        [[ " $roots " == *" $root "* ]] || continue # a header of the folder's own, or generated
        [ "$root" = platform ] && root=$(echo "$target" | cut -d/ -f1-2)
        if [[ $ok != *" $root "* ]]; then
            echo "${file#"$src"/}:$line: includes $target, above $folder" >&2
            status=1
        fi
    done < <(grep -rnH '^#include "' "$src/$folder" --include='*.h' --include='*.cpp' || true)
done
exit $status
