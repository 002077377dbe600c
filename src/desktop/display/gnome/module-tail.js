
export default class LiveWallpaperExtension extends Extension {
    enable() {
        this._background = new WallpaperBackground();
        this._background.enable();
    }

    disable() {
        this._background.disable();
        this._background = null;
    }
}
