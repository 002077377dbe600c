// A test's ordinary window on GNOME: one flat red window of 400x300 with the given title,
// or covering its monitor with "fullscreen", until killed.
//
//   gjs gnome-window.js TITLE [fullscreen]
imports.gi.versions.Gtk = '4.0';
const {Gio, Gtk} = imports.gi;

const [title, mode] = ARGV;
const app = new Gtk.Application({
    application_id: 'test.livewallpaper.Window',
    flags: Gio.ApplicationFlags.NON_UNIQUE,
});
app.connect('activate', () => {
    const window = new Gtk.ApplicationWindow({
        application: app, title, default_width: 400, default_height: 300,
    });
    const css = new Gtk.CssProvider();
    css.load_from_data('window { background: #ff0000; }');
    Gtk.StyleContext.add_provider_for_display(window.get_display(), css,
        Gtk.STYLE_PROVIDER_PRIORITY_USER);
    if (mode === 'fullscreen')
        window.fullscreen();
    window.present();
});
app.run([]);
