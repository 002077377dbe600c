/* The GNOME Shell side of the desktop background: shows each monitor's wallpaper window as
 * that monitor's background, keeps it out of the overview, the window switcher, the dash and
 * focus, tells the wallpaper when its monitor cannot be seen, and passes clicks on the
 * background to it. One source for every shell version: the build wraps it with the imports
 * and the entry point of each extension form (Clutter, Gio, GLib, GObject, Meta, Shell, Main,
 * WorkspaceModule and WorkspaceThumbnailModule come from there). */

// The wallpaper's background window is titled this, then the monitor's connector name.
const kTitlePrefix = 'Live wallpaper background on ';
// Only windows of this program become a background, whatever another program names its own.
const kWallpaperProgram = '@WALLPAPER_PROGRAM@';
// How long a coverage check waits for the window moves and restacks around it to settle.
const kCoverageSettleMs = 50;

// Whether the rectangles (each {x, y, width, height}) together cover the whole of area. The
// edges cut the area into cells; it is covered when every cell lies in some rectangle.
function coversArea(rects, area) {
    const clip = rects.map(r => ({
        x1: Math.max(r.x, area.x), y1: Math.max(r.y, area.y),
        x2: Math.min(r.x + r.width, area.x + area.width),
        y2: Math.min(r.y + r.height, area.y + area.height),
    })).filter(r => r.x1 < r.x2 && r.y1 < r.y2);
    const xs = [...new Set([area.x, area.x + area.width, ...clip.flatMap(r => [r.x1, r.x2])])]
        .sort((a, b) => a - b);
    const ys = [...new Set([area.y, area.y + area.height, ...clip.flatMap(r => [r.y1, r.y2])])]
        .sort((a, b) => a - b);
    for (let i = 0; i + 1 < xs.length; i++) {
        for (let j = 0; j + 1 < ys.length; j++) {
            const cx = (xs[i] + xs[i + 1]) / 2, cy = (ys[j] + ys[j + 1]) / 2;
            if (!clip.some(r => r.x1 <= cx && cx < r.x2 && r.y1 <= cy && cy < r.y2))
                return false;
        }
    }
    return true;
}

// The executable of a process, or null. A program replaced on disk while it runs (a package
// upgrade) still counts as its path.
function programOf(pid) {
    if (!(pid > 0))
        return null;
    try {
        return GLib.file_read_link(`/proc/${pid}/exe`).replace(/ \(deleted\)$/, '');
    } catch (e) {
        return null;
    }
}

// The wallpapers' control sockets are named by the compositor's display and the monitor.
const safeName = s => s.replace(/[^A-Za-z0-9.:_-]/g, '_');

function controlDirectory() {
    const runtime = GLib.getenv('XDG_RUNTIME_DIR');
    return runtime && runtime.startsWith('/')
               ? `${runtime}/livewallpaper`
               : `/tmp/livewallpaper-${new Gio.Credentials().get_unix_user()}`;
}

function displaySocketPrefix() {
    return `wayland-${safeName(GLib.getenv('WAYLAND_DISPLAY') || 'wayland-0')}@`;
}

function controlSocketPath(monitorName) {
    return `${controlDirectory()}/${displaySocketPrefix()}${safeName(monitorName)}.sock`;
}

// The control sockets of every wallpaper on this display, one a monitor.
function wallpaperSockets() {
    const prefix = displaySocketPrefix();
    const paths = [];
    try {
        const dir = Gio.File.new_for_path(controlDirectory());
        const children = dir.enumerate_children('standard::name,standard::type',
                                                Gio.FileQueryInfoFlags.NOFOLLOW_SYMLINKS, null);
        for (let info; (info = children.next_file(null));) {
            const name = info.get_name();
            if (name.startsWith(prefix) && name.endsWith('.sock') &&
                info.get_file_type() === Gio.FileType.SPECIAL)
                paths.push(`${dir.get_path()}/${name}`);
        }
    } catch (e) {
        // No wallpaper has run yet.
    }
    return paths;
}

// One request line to a wallpaper's control socket, one connection for each (the socket
// answers one request per connection); resolves once answered. A wallpaper that went away
// is no error.
function request(socketPath, line) {
    return new Promise(resolve => {
        const client = new Gio.SocketClient();
        client.set_timeout(2);
        client.connect_async(Gio.UnixSocketAddress.new(socketPath), null, (c, res) => {
            let connection;
            try {
                connection = client.connect_finish(res);
            } catch (e) {
                resolve();
                return;
            }
            const input = new Gio.DataInputStream({base_stream : connection.get_input_stream()});
            try {
                connection.get_output_stream().write_all(new TextEncoder().encode(`${line}\n`),
                                                         null);
            } catch (e) {
                connection.close(null);
                resolve();
                return;
            }
            input.read_line_async(GLib.PRIORITY_DEFAULT, null, () => {
                connection.close(null);
                resolve();
            });
        });
    });
}

// One adopted wallpaper window: its clone in the background, its requests to the wallpaper.
class AdoptedWallpaper {
    constructor(owner, window, monitorName) {
        this._owner = owner;
        this.window = window;
        this.monitorName = monitorName;
        this._socketPath = controlSocketPath(monitorName);
        this._actor = window.get_compositor_private();
        this._clone = new Clutter.Clone({source: this._actor, reactive: true});
        this._shown = null;
        this._queue = Promise.resolve();
        this._overviewClones = []; // in the overview's workspace backgrounds
        this._pressed = false;

        // The real window is never seen nor picked; mutter shows it again on every map and
        // workspace change.
        this._actor.hide();
        this._actor.connectObject('notify::visible', () => {
            if (this._actor.visible)
                this._actor.hide();
        }, this);
        window.stick();
        window.connectObject('unmanaged', () => owner.release(window), this);

        this._clone.connectObject(
            'button-press-event', (a, event) => this._pointer('down', event),
            'button-release-event', (a, event) => this._pointer('up', event),
            'touch-event', (a, event) => this._touch(event), this);
        Main.layoutManager._backgroundGroup.add_child(this._clone);
        this.place();
    }

    // Over the monitor it is for, above the stock background; hidden while that monitor is
    // missing.
    place() {
        const index = global.backend.get_monitor_manager().get_monitor_for_connector(this.monitorName);
        const monitor = index >= 0 ? Main.layoutManager.monitors[index] : null;
        this.monitorIndex = monitor ? index : -1;
        if (!monitor) {
            this._clone.hide();
            return;
        }
        this._clone.set_position(monitor.x, monitor.y);
        this._clone.set_size(monitor.width, monitor.height);
        this._clone.show();
        const group = Main.layoutManager._backgroundGroup;
        group.set_child_above_sibling(this._clone, null);
        // The window's own surface follows the monitor, for its size and scale.
        const frame = this.window.get_frame_rect();
        if (this.window.get_monitor() !== index || frame.x !== monitor.x || frame.y !== monitor.y)
            this.window.move_resize_frame(false, monitor.x, monitor.y, monitor.width, monitor.height);
    }

    // Into a workspace background of the overview (a group that lays its children out over
    // the whole of it), above the stock background there.
    addToWorkspaceBackground(group) {
        const clone = new Clutter.Clone({source: this._actor, x_expand: true, y_expand: true});
        group.add_child(clone);
        group.set_child_above_sibling(clone, null);
        this._overviewClones.push(clone);
        clone.connectObject('destroy', () => {
            this._overviewClones = this._overviewClones.filter(c => c !== clone);
        }, this);
    }

    raiseInWorkspaceBackgrounds() {
        for (const clone of this._overviewClones)
            clone.get_parent()?.set_child_above_sibling(clone, null);
    }

    get area() {
        return Main.layoutManager.monitors[this.monitorIndex];
    }

    // Whether the monitor shows its background; said to the wallpaper when it changes.
    setShown(shown) {
        if (shown === this._shown)
            return;
        this._shown = shown;
        this.send(shown ? 'shown' : 'hidden');
    }

    // Clicks and touches on the background, in the wallpaper window's own coordinates.
    _position(event) {
        const [stageX, stageY] = event.get_coords();
        const [ok, x, y] = this._clone.transform_stage_point(stageX, stageY);
        if (!ok || this._clone.width <= 0 || this._clone.height <= 0)
            return null;
        const [width, height] = this._actor.get_size();
        return [Math.round(x * width / this._clone.width), Math.round(y * height / this._clone.height)];
    }

    _pointer(what, event) {
        if (event.get_button() !== Clutter.BUTTON_PRIMARY)
            return Clutter.EVENT_PROPAGATE;
        const at = this._position(event);
        if (at && (what === 'down' || this._pressed))
            this.send(`pointer ${what} ${at[0]} ${at[1]}`);
        this._pressed = what === 'down';
        return Clutter.EVENT_STOP;
    }

    _touch(event) {
        const type = event.type();
        if (type === Clutter.EventType.TOUCH_BEGIN)
            return this._pointer('down', event);
        if (type === Clutter.EventType.TOUCH_END)
            return this._pointer('up', event);
        return Clutter.EVENT_PROPAGATE;
    }

    // Requests to the wallpaper go in the order they were made.
    send(line) {
        this._queue = this._queue.then(() => request(this._socketPath, line)).catch(() => {});
    }

    // The clone gone. The window stays hidden: the wallpaper takes it away itself when told
    // (release), or it is gone already.
    destroy() {
        this._actor.disconnectObject(this);
        this.window.disconnectObject(this);
        this._clone.destroy();
        for (const clone of this._overviewClones) {
            clone.disconnectObject(this);
            clone.destroy();
        }
        this._overviewClones = [];
    }
}

var WallpaperBackground = class WallpaperBackground {
    constructor(program = kWallpaperProgram) {
        this._program = program;
        this._adopted = new Map(); // Meta.Window -> AdoptedWallpaper
        this._patches = [];
        this._coverageId = 0;
        this._blanked = false;
        this._workspaceBackgrounds = new Set(); // the overview's, each for one monitor
        this._moves = {}; // owns every window's move and resize signals
    }

    enable() {
        global.display.connectObject(
            'window-created', (d, window) => {
                this._followMoves(window);
                this._watch(window);
            },
            'notify::focus-window', () => this._keepFocusAway(),
            'restacked', () => this._checkCoverageSoon(),
            'in-fullscreen-changed', () => this._checkCoverageSoon(), this);
        global.workspace_manager.connectObject(
            'active-workspace-changed', () => this._checkCoverageSoon(), this);
        global.window_manager.connectObject(
            'minimize', () => this._checkCoverageSoon(),
            'unminimize', () => this._checkCoverageSoon(),
            'size-changed', () => this._checkCoverageSoon(), this);
        Main.layoutManager.connectObject('monitors-changed', () => this._placeAll(), this);
        // A new stock background goes on top of the group; the wallpapers go back above it.
        const group = Main.layoutManager._backgroundGroup;
        const added = GObject.signal_lookup('child-added', group.constructor.$gtype)
            ? 'child-added' : 'actor-added';
        group.connectObject(added, () => this._raiseClones(), this);
        Main.overview.connectObject(
            'showing', () => this._checkCoverageSoon(),
            'hidden', () => this._checkCoverageSoon(), this);
        Main.sessionMode.connectObject('updated', () => this._checkCoverageSoon(), this);
        if (Main.screenShield)
            Main.screenShield.connectObject(
                'active-changed', () => this._checkCoverageSoon(),
                'locked-changed', () => this._checkCoverageSoon(), this);
        global.backend.get_monitor_manager().connectObject(
            'power-save-mode-changed', () => this._checkCoverageSoon(), this);
        this._hideFromWindowLists();
        this._showInWorkspaceBackgrounds();

        for (const actor of global.get_window_actors()) {
            this._followMoves(actor.meta_window);
            this._watch(actor.meta_window);
        }
        // Wallpapers that run already show their windows again, to be adopted.
        for (const path of wallpaperSockets())
            request(path, 'adopt').catch(() => {});
    }

    disable() {
        if (this._coverageId) {
            GLib.source_remove(this._coverageId);
            this._coverageId = 0;
        }
        for (const object of [global.display, global.workspace_manager, global.window_manager,
            Main.layoutManager, Main.layoutManager._backgroundGroup, Main.overview,
            Main.sessionMode, Main.screenShield, global.backend.get_monitor_manager()])
            object?.disconnectObject(this);
        for (const window of global.get_window_actors().map(a => a.meta_window)) {
            window.disconnectObject(this);
            window.disconnectObject(this._moves);
        }
        for (const undo of this._patches.reverse())
            undo();
        this._patches = [];
        for (const background of this._workspaceBackgrounds) {
            background.disconnectObject(this);
            background._backgroundGroup?.disconnectObject(this);
        }
        this._workspaceBackgrounds.clear();
        // Without the extension a wallpaper window would be an ordinary one: the wallpapers
        // take their windows away and sleep until the extension is back, and the stock
        // background shows.
        for (const adopted of this._adopted.values()) {
            adopted.send('release');
            adopted.destroy();
        }
        this._adopted.clear();
    }

    isAdopted(window) {
        return this._adopted.has(window);
    }

    release(window) {
        const adopted = this._adopted.get(window);
        if (!adopted)
            return;
        this._adopted.delete(window);
        adopted.destroy();
    }

    // A window moved or resized may cover a monitor, or stop covering it.
    _followMoves(window) {
        window.connectObject(
            'position-changed', () => this._checkCoverageSoon(),
            'size-changed', () => this._checkCoverageSoon(), this._moves);
    }

    // A window becomes a background once it shows with a wallpaper's title; the title of a
    // Wayland window may come after the window itself.
    _watch(window) {
        if (!window || this._adopted.has(window))
            return;
        const consider = () => {
            if (this._adopted.has(window) || !window.get_compositor_private())
                return;
            const monitorName = this._wallpaperMonitor(window);
            if (monitorName === null)
                return;
            window.disconnectObject(this);
            this._adopt(window, monitorName);
        };
        window.connectObject('shown', consider, 'notify::title', consider, this);
        consider();
    }

    // The monitor a window is the background of, or null when it is no wallpaper's.
    _wallpaperMonitor(window) {
        const title = window.get_title() || '';
        if (!title.startsWith(kTitlePrefix) || title.length === kTitlePrefix.length)
            return null;
        if (window.get_client_type() !== Meta.WindowClientType.WAYLAND)
            return null;
        if (programOf(window.get_pid()) !== this._program)
            return null;
        return title.slice(kTitlePrefix.length);
    }

    _adopt(window, monitorName) {
        // A restarted wallpaper replaces the window it had on that monitor.
        for (const [other, adopted] of this._adopted) {
            if (adopted.monitorName === monitorName)
                this.release(other);
        }
        const adopted = new AdoptedWallpaper(this, window, monitorName);
        this._adopted.set(window, adopted);
        for (const background of this._workspaceBackgrounds) {
            if (background._monitorIndex === adopted.monitorIndex)
                adopted.addToWorkspaceBackground(background._backgroundGroup);
        }
        this._keepFocusAway();
        this._checkCoverageSoon();
    }

    _placeAll() {
        for (const adopted of this._adopted.values())
            adopted.place();
        this._checkCoverageSoon();
    }

    _raiseClones() {
        const group = Main.layoutManager._backgroundGroup;
        for (const adopted of this._adopted.values()) {
            if (adopted._clone.get_parent() === group)
                group.set_child_above_sibling(adopted._clone, null);
        }
    }

    // Keyboard focus never stays on a background: it goes to the window below, or nowhere.
    _keepFocusAway() {
        const focused = global.display.focus_window;
        if (!focused || !this._adopted.has(focused))
            return;
        const time = global.get_current_time();
        const workspace = global.workspace_manager.get_active_workspace();
        const next = global.display.get_tab_list(Meta.TabList.NORMAL, workspace)
            .find(w => w !== focused);
        if (next)
            next.activate(time);
        else
            global.display.unset_input_focus(time);
    }

    // Every list of windows the shell's own code shows leaves the backgrounds out: the
    // overview's window previews and workspace thumbnails, the window and application
    // switchers, the dash and the application menu.
    _hideFromWindowLists() {
        const self = this;
        const patch = (proto, name, wrap) => {
            const original = proto[name];
            proto[name] = wrap(original);
            this._patches.push(() => {
                proto[name] = original;
            });
        };
        const metaWindowOf = w => (w instanceof Meta.Window ? w : w.get_meta_window());
        for (const proto of [WorkspaceModule.Workspace?.prototype,
            WorkspaceThumbnailModule.WorkspaceThumbnail?.prototype]) {
            if (!proto?._isOverviewWindow)
                continue;
            patch(proto, '_isOverviewWindow', original => function (window) {
                return !self.isAdopted(metaWindowOf(window)) && original.call(this, window);
            });
        }
        patch(Meta.Display.prototype, 'get_tab_list', original => function (...args) {
            return original.apply(this, args).filter(w => !self.isAdopted(w));
        });
        patch(Shell.App.prototype, 'get_windows', original => function () {
            return original.call(this).filter(w => !self.isAdopted(w));
        });
        patch(Shell.AppSystem.prototype, 'get_running', original => function () {
            return original.call(this).filter(app => app.get_windows().length > 0);
        });
    }

    // Whether the monitors are blanked: mutter tells that on its display configuration
    // service, which runs in this very process, so it is asked without waiting.
    _readPowerSaveMode() {
        Gio.DBus.session.call('org.gnome.Mutter.DisplayConfig', '/org/gnome/Mutter/DisplayConfig',
            'org.freedesktop.DBus.Properties', 'Get',
            new GLib.Variant('(ss)', ['org.gnome.Mutter.DisplayConfig', 'PowerSaveMode']),
            null, Gio.DBusCallFlags.NONE, -1, null, (connection, result) => {
                try {
                    const [mode] = connection.call_finish(result).recursiveUnpack();
                    this._blanked = mode > 0; // 0 is on, -1 unknown (virtual monitors)
                } catch (e) {
                    this._blanked = false;
                }
                this._checkCoverageSoon();
            });
    }

    // The overview draws each monitor's background again in its workspace views: the
    // wallpaper shows there too, in those made from now on and those there already.
    _showInWorkspaceBackgrounds() {
        const WorkspaceBackground = WorkspaceModule.WorkspaceBackground;
        if (!WorkspaceBackground?.prototype?._init)
            return;
        const self = this;
        const original = WorkspaceBackground.prototype._init;
        WorkspaceBackground.prototype._init = function (...args) {
            original.apply(this, args);
            self._takeWorkspaceBackground(this);
        };
        this._patches.push(() => {
            WorkspaceBackground.prototype._init = original;
        });
        const walk = actor => {
            if (actor instanceof WorkspaceBackground)
                this._takeWorkspaceBackground(actor);
            else
                actor.get_children().forEach(walk);
        };
        walk(Main.layoutManager.overviewGroup);
    }

    _takeWorkspaceBackground(background) {
        const group = background._backgroundGroup;
        if (!group || this._workspaceBackgrounds.has(background))
            return;
        this._workspaceBackgrounds.add(background);
        background.connectObject('destroy', () => this._workspaceBackgrounds.delete(background), this);
        const added = GObject.signal_lookup('child-added', group.constructor.$gtype)
            ? 'child-added' : 'actor-added';
        group.connectObject(added, () => {
            for (const adopted of this._adopted.values())
                adopted.raiseInWorkspaceBackgrounds();
        }, this);
        for (const adopted of this._adopted.values()) {
            if (adopted.monitorIndex === background._monitorIndex)
                adopted.addToWorkspaceBackground(group);
        }
    }

    _checkCoverageSoon() {
        if (this._coverageId)
            return;
        this._coverageId = GLib.timeout_add(GLib.PRIORITY_DEFAULT, kCoverageSettleMs, () => {
            this._coverageId = 0;
            this._checkCoverage();
            return GLib.SOURCE_REMOVE;
        });
    }

    // A monitor's background is unseen while the screen is locked or blanked, in the
    // overview when it cannot show the wallpaper in its workspace views, or when a
    // fullscreen window or the windows on the active workspace together cover the monitor.
    _checkCoverage() {
        const blanked = Boolean(this._blanked);
        const locked = Main.sessionMode.isLocked || Boolean(Main.screenShield?.active);
        const inOverview = Main.overview.visible && this._workspaceBackgrounds.size === 0;
        const away = blanked || locked || inOverview;
        const workspace = global.workspace_manager.get_active_workspace();
        const rects = global.display.list_all_windows()
            .filter(w => !this._adopted.has(w) && !w.minimized && w.showing_on_its_workspace() &&
                w.located_on_workspace(workspace) && w.get_compositor_private()?.visible &&
                w.get_window_type() !== Meta.WindowType.DESKTOP)
            .map(w => w.get_frame_rect());
        for (const adopted of this._adopted.values()) {
            const index = adopted.monitorIndex;
            if (index < 0) {
                adopted.setShown(false);
                continue;
            }
            // The overview shows every workspace's windows apart, over the background.
            const covered = !Main.overview.visible &&
                (global.display.get_monitor_in_fullscreen(index) || coversArea(rects, adopted.area));
            adopted.setShown(!away && !covered);
        }
    }
};
