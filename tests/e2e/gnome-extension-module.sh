#!/usr/bin/env bash
# The GNOME Shell 45+ form of the extension, as far as a machine with GNOME Shell 43 can
# check it: gjs loads it as an ES module, every gi:// import resolves to a typelib here, every
# resource:// import resolves to a module exporting the names GNOME Shell 45 exports (stand-ins
# made by the test), and its default export is a subclass of the shell's Extension with enable
# and disable. Its metadata names only shell versions that load modules. Exits 77 (skipped)
# without gjs or glib-compile-resources.
#
#   gnome-extension-module.sh EXTENSION_DIR
set -uo pipefail

extension=$(cd "${1:?usage: gnome-extension-module.sh EXTENSION_DIR}" && pwd) || exit 1
for tool in gjs glib-compile-resources; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

# The shell's modules the extension imports, each exporting what GNOME Shell 45 exports under
# that name.
mkdir -p "$tmp/shell/ui" "$tmp/shell/extensions"
echo 'export const layoutManager = {};' >"$tmp/shell/ui/main.js"
echo 'export class Workspace {}' >"$tmp/shell/ui/workspace.js"
echo 'export class WorkspaceThumbnail {}' >"$tmp/shell/ui/workspaceThumbnail.js"
echo 'export class Extension { constructor(metadata) { this.metadata = metadata; } }' \
    >"$tmp/shell/extensions/extension.js"
cat >"$tmp/shell.gresource.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<gresources>
  <gresource prefix="/org/gnome/shell">
    <file>ui/main.js</file>
    <file>ui/workspace.js</file>
    <file>ui/workspaceThumbnail.js</file>
    <file>extensions/extension.js</file>
  </gresource>
</gresources>
EOF
glib-compile-resources --sourcedir="$tmp/shell" --target="$tmp/shell.gresource" \
    "$tmp/shell.gresource.xml" || fail "glib-compile-resources failed"

cat >"$tmp/check.js" <<'EOF'
import Gio from 'gi://Gio';
import system from 'system';

const [resource, extension] = system.programArgs;
Gio.Resource.load(resource)._register();
const module = await import(`file://${extension}`);
const {Extension} = await import('resource:///org/gnome/shell/extensions/extension.js');
if (!(module.default?.prototype instanceof Extension))
    throw new Error('the default export is no subclass of Extension');
const instance = new module.default({uuid: 'test'});
if (typeof instance.enable !== 'function' || typeof instance.disable !== 'function')
    throw new Error('the extension has no enable and disable');
print('loaded');
EOF
# The shell's own typelibs (Meta, Shell, Clutter) lie beside the shell, not on gjs's path.
typelibs=$(dirname "$(find /usr/lib -name 'Meta-*.typelib' 2>/dev/null | head -n1)")
out=$(GI_TYPELIB_PATH="$typelibs:/usr/lib/gnome-shell" \
    gjs -m "$tmp/check.js" "$tmp/shell.gresource" "$extension/extension.js" 2>&1)
[ "$out" = loaded ] || fail "the module form does not load as GNOME Shell 45 would: $out"

grep -q '"shell-version": \["45"' "$extension/metadata.json" ||
    fail "the module form's metadata names other shell versions: $(grep shell-version "$extension/metadata.json")"
grep -q 'imports\.' "$extension/extension.js" &&
    fail "the module form still uses the imports object of GNOME 44 and older"
echo "ok: the ES module form loads and links against GNOME Shell 45's module names"
