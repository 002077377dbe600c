// The page's entry: reads the address, starts the wallpaper in the canvas and wires the
// browser's events to it. Whatever cannot start is said on the page, never a blank canvas.
#include "web/WebPage.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace {

std::unique_ptr<wp::WebPage> page;

// clang-format off
EM_JS(char*, wp_page_query, (), {
    return stringToNewUTF8(location.search || "");
});
EM_JS(void, wp_page_failed, (const char* text), {
    Module.wpStatus(UTF8ToString(text));
});
// clang-format on

glm::vec2 Css(long x, long y) {
    return {static_cast<float>(x), static_cast<float>(y)};
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* event, void*) {
    const glm::vec2 at = Css(event->targetX, event->targetY);
    switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
        page->surface().PointerDown(event->button, at);
        break;
    case EMSCRIPTEN_EVENT_MOUSEUP:
        page->surface().PointerUp(event->button, at);
        break;
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
        page->surface().PointerMove(at);
        break;
    case EMSCRIPTEN_EVENT_MOUSELEAVE:
        page->surface().PointerLeft();
        break;
    default:
        return EM_FALSE;
    }
    return EM_TRUE;
}

// Taken whole, so the browser neither scrolls nor zooms the page nor makes mouse clicks of
// the touches as well.
EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* event, void*) {
    for (int i = 0; i < event->numTouches; ++i) {
        const EmscriptenTouchPoint& t = event->touches[i];
        if (!t.isChanged)
            continue;
        const glm::vec2 at = Css(t.targetX, t.targetY);
        const int id = static_cast<int>(t.identifier);
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART)
            page->surface().FingerDown(id, at);
        else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE)
            page->surface().FingerMove(id, at);
        else
            page->surface().FingerUp(id, at);
    }
    return EM_TRUE;
}

EM_BOOL OnWheel(int, const EmscriptenWheelEvent* event, void*) {
    const double lines = event->deltaMode == DOM_DELTA_PIXEL  ? event->deltaY / 40.0
                         : event->deltaMode == DOM_DELTA_PAGE ? event->deltaY * 10.0
                                                              : event->deltaY;
    page->surface().Wheel(static_cast<float>(-lines));
    return EM_TRUE;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* event, void*) {
    const std::string key = event->key;
    const int code = key == "Escape" ? 27 : key == "ContextMenu" ? 319 : 0;
    if (code == 0 || event->repeat)
        return EM_FALSE;
    page->surface().Key(code, type == EMSCRIPTEN_EVENT_KEYDOWN);
    return EM_TRUE;
}

EM_BOOL OnResize(int, const EmscriptenUiEvent*, void*) {
    page->surface().SizeMayHaveChanged();
    return EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
    page->VisibilityChanged(!event->hidden);
    return EM_FALSE;
}

EM_BOOL OnContextLost(int, const void*, void*) {
    page->ContextLost();
    return EM_TRUE; // lets the browser restore it
}

EM_BOOL OnContextRestored(int, const void*, void*) {
    page->ContextRestored();
    return EM_TRUE;
}

} // namespace

// What the page's script and its tests ask.
extern "C" {
EMSCRIPTEN_KEEPALIVE int wp_frames_drawn() {
    return page ? page->framesDrawn() : 0;
}
EMSCRIPTEN_KEEPALIVE int wp_settings_open() {
    return page && page->settingsOpen() ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int wp_quality_step() {
    return page ? page->qualityStep() : 0;
}
EMSCRIPTEN_KEEPALIVE int wp_wallpaper_visible() {
    return page && page->wallpaperVisible() ? 1 : 0;
}
// These return a string the caller frees.
// The drawing quality: "choice step lightest", the step the one the renderer draws at.
EMSCRIPTEN_KEEPALIVE char* wp_quality() {
    return strdup(page ? page->QualityText().c_str() : "");
}
EMSCRIPTEN_KEEPALIVE char* wp_preference_text(const char* key) {
    return strdup(page ? page->PreferenceText(key).c_str() : "");
}
// Where the settings screen last drew a widget, in CSS pixels: "x y width height", or "".
EMSCRIPTEN_KEEPALIVE char* wp_widget_rect(const char* id) {
    const std::optional<wp::SettingsScreen::Rect> r =
        page ? page->surface().WidgetRect(id) : std::nullopt;
    if (!r)
        return strdup("");
    const std::string text = std::to_string(r->x) + " " + std::to_string(r->y) + " " +
                             std::to_string(r->width) + " " + std::to_string(r->height);
    return strdup(text.c_str());
}
// The page's storage event: another page of the wallpaper saved its settings.
EMSCRIPTEN_KEEPALIVE void wp_storage_changed() {
    if (page)
        page->StorageChanged();
}
// The page's own resize watcher (the device's pixel ratio changes without a resize event).
EMSCRIPTEN_KEEPALIVE void wp_resized() {
    if (page)
        page->surface().SizeMayHaveChanged();
}
}

int main() {
    char* query = wp_page_query();
    const wp::PageOptions options = wp::ParsePageOptions(query);
    std::free(query);
    try {
        page = std::make_unique<wp::WebPage>(options);
    } catch (const std::exception& e) {
        wp_page_failed((std::string("The wallpaper cannot start: ") + e.what()).c_str());
        return 0;
    }
    const char* canvas = "#canvas";
    emscripten_set_mousedown_callback(canvas, nullptr, EM_FALSE, OnMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_FALSE, OnMouse);
    emscripten_set_mousemove_callback(canvas, nullptr, EM_FALSE, OnMouse);
    emscripten_set_mouseleave_callback(canvas, nullptr, EM_FALSE, OnMouse);
    emscripten_set_touchstart_callback(canvas, nullptr, EM_FALSE, OnTouch);
    emscripten_set_touchmove_callback(canvas, nullptr, EM_FALSE, OnTouch);
    emscripten_set_touchend_callback(canvas, nullptr, EM_FALSE, OnTouch);
    emscripten_set_touchcancel_callback(canvas, nullptr, EM_FALSE, OnTouch);
    emscripten_set_wheel_callback(canvas, nullptr, EM_FALSE, OnWheel);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnKey);
    emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, OnResize);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
    emscripten_set_webglcontextlost_callback(canvas, nullptr, EM_FALSE, OnContextLost);
    emscripten_set_webglcontextrestored_callback(canvas, nullptr, EM_FALSE, OnContextRestored);
    // A page opened in a background tab starts hidden.
    EmscriptenVisibilityChangeEvent visibility;
    if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS &&
        visibility.hidden)
        page->VisibilityChanged(false);
    else
        page->Start();
    return 0;
}
