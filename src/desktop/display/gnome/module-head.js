/* The extension as GNOME Shell 45 and later load it: an ES module whose default export is
 * the extension. */
import Clutter from 'gi://Clutter';
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import GObject from 'gi://GObject';
import Meta from 'gi://Meta';
import Shell from 'gi://Shell';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
// Whole modules: a class a later shell no longer exports is then missing, not an error.
import * as WorkspaceModule from 'resource:///org/gnome/shell/ui/workspace.js';
import * as WorkspaceThumbnailModule from 'resource:///org/gnome/shell/ui/workspaceThumbnail.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

