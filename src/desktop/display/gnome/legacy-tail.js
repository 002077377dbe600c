
/* exported init */
function init() {
    return new WallpaperBackground();
}
