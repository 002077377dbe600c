/* The extension as GNOME Shell 43 and 44 load it: a script with init(). */
'use strict';
const {Clutter, Gio, GLib, GObject, Meta, Shell} = imports.gi;
const Main = imports.ui.main;
const WorkspaceModule = imports.ui.workspace;
const WorkspaceThumbnailModule = imports.ui.workspaceThumbnail;

