/*
 * Feeds the pointer and touch events of one Wayland seat into input_, keeping those that concern a
 * single surface. The listener tables are plain C callbacks that get the object back from their
 * data pointer and forward to it. Capabilities creates and drops the pointer and touch objects as
 * the seat gains and loses them. PointerEnter and PointerLeave keep pointerOver_, which gates
 * motion and buttons, since those events name no surface. The cursor theme is loaded at the first
 * enter that needs it and kept until destruction.
 */
#include "desktop/display/wayland/WaylandSeat.h"

#include "desktop/display/wayland/WaylandConnection.h"

#include <wayland-client.h>
#include <wayland-cursor.h>

#include <cstdlib>

namespace wp {

namespace {

// Cursor size in surface units, as most desktops default it.
constexpr int kCursorSize = 24;

// data is the this pointer handed to the add_listener calls below, so the cast must name the same
// type.
WaylandSeat* Self(void* data) {
    return static_cast<WaylandSeat*>(data);
}

// wl_fixed_t is a signed 24.8 fixed-point number: a raw 384 becomes 384 / 256 = 1.5 surface units.
glm::vec2 At(wl_fixed_t x, wl_fixed_t y) {
    return {static_cast<float>(wl_fixed_to_double(x)), static_cast<float>(wl_fixed_to_double(y))};
}

// The name handler is empty but has to be there: libwayland aborts when an event arrives whose
// handler is null.
const wl_seat_listener kSeatListener = {
    .capabilities = [](void* data, wl_seat*,
                       std::uint32_t capabilities) { Self(data)->Capabilities(capabilities); },
    .name = [](void*, wl_seat*, const char*) {},
};

// Every event of the bound version (5) needs a handler, even those not read.
const wl_pointer_listener kPointerListener = {
    .enter = [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                wl_fixed_t y) { Self(data)->PointerEnter(surface, serial, At(x, y)); },
    .leave = [](void* data, wl_pointer*, std::uint32_t,
                wl_surface* surface) { Self(data)->PointerLeave(surface); },
    .motion = [](void* data, wl_pointer*, std::uint32_t timeMs, wl_fixed_t x,
                 wl_fixed_t y) { Self(data)->PointerMotion(timeMs, At(x, y)); },
    .button =
        [](void* data, wl_pointer*, std::uint32_t, std::uint32_t timeMs, std::uint32_t button,
           std::uint32_t state) {
            // The protocol's button state is an enum; it becomes a plain bool here, so input_
            // needs no Wayland constants.
            Self(data)->PointerButton(timeMs, button, state == WL_POINTER_BUTTON_STATE_PRESSED);
        },
    .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
};

// Up and motion carry only the touch id, no surface, so the surface can be checked at down alone;
// the others go straight to input().
const wl_touch_listener kTouchListener = {
    .down = [](void* data, wl_touch*, std::uint32_t, std::uint32_t timeMs, wl_surface* surface,
               std::int32_t id, wl_fixed_t x,
               wl_fixed_t y) { Self(data)->TouchDown(timeMs, surface, id, At(x, y)); },
    .up = [](void* data, wl_touch*, std::uint32_t, std::uint32_t timeMs,
             std::int32_t id) { Self(data)->input().TouchUp(timeMs, id); },
    .motion = [](void* data, wl_touch*, std::uint32_t timeMs, std::int32_t id, wl_fixed_t x,
                 wl_fixed_t y) { Self(data)->input().TouchMotion(timeMs, id, At(x, y)); },
    .frame = [](void*, wl_touch*) {},
    .cancel = [](void* data, wl_touch*) { Self(data)->input().TouchCancel(); },
    .shape = [](void*, wl_touch*, std::int32_t, wl_fixed_t, wl_fixed_t) {},
    .orientation = [](void*, wl_touch*, std::int32_t, wl_fixed_t) {},
};

} // namespace

// Without a seat no listener is added, so Capabilities never runs from one and both device
// pointers stay null.
WaylandSeat::WaylandSeat(WaylandConnection& connection, wl_surface* surface)
    : connection_(connection), surface_(surface) {
    if (connection.seat())
        wl_seat_add_listener(connection.seat(), &kSeatListener, this);
}

WaylandSeat::~WaylandSeat() {
    // The release requests exist from seat version 3 and tell the compositor too; below that only
    // the client's proxy can be destroyed. Pointer and touch gained release in the same version,
    // so one test serves both.
    const bool release = connection_.seatVersion() >= WL_POINTER_RELEASE_SINCE_VERSION;
    if (wlPointer_)
        release ? wl_pointer_release(wlPointer_) : wl_pointer_destroy(wlPointer_);
    if (touch_)
        release ? wl_touch_release(touch_) : wl_touch_destroy(touch_);
    if (cursorSurface_)
        wl_surface_destroy(cursorSurface_);
    if (cursorTheme_)
        wl_cursor_theme_destroy(cursorTheme_);
}

// The event gives the full set each time, so comparing it with the objects held finds what came or
// went, and a repeated set changes nothing. With pointer = 1 and touch = 4, going from 5 to 4
// drops the pointer and leaves touch alone.
void WaylandSeat::Capabilities(std::uint32_t capabilities) {
    const bool release = connection_.seatVersion() >= WL_POINTER_RELEASE_SINCE_VERSION;
    const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    if (hasPointer && !wlPointer_) {
        wlPointer_ = wl_seat_get_pointer(connection_.seat());
        wl_pointer_add_listener(wlPointer_, &kPointerListener, this);
    } else if (!hasPointer && wlPointer_) {
        release ? wl_pointer_release(wlPointer_) : wl_pointer_destroy(wlPointer_);
        wlPointer_ = nullptr;
        // The released object brings no more events, so the state a leave would have reset is
        // reset here.
        pointerOver_ = false;
        input_.PointerLeft();
    }
    const bool hasTouch = capabilities & WL_SEAT_CAPABILITY_TOUCH;
    if (hasTouch && !touch_) {
        touch_ = wl_seat_get_touch(connection_.seat());
        wl_touch_add_listener(touch_, &kTouchListener, this);
    } else if (!hasTouch && touch_) {
        release ? wl_touch_release(touch_) : wl_touch_destroy(touch_);
        touch_ = nullptr;
        // No up will follow for fingers still down, so they end as a cancel.
        input_.TouchCancel();
    }
}

// serial must be that of the enter event, as the compositor ignores a cursor request with an
// outdated one. Theme images live in shared memory, so without shm no cursor is set.
void WaylandSeat::SetCursor(std::uint32_t serial) {
    if (!connection_.shm())
        return;
    if (!cursorTheme_) {
        const char* size = std::getenv("XCURSOR_SIZE");
        // "32" gives 32; unset, "0" or "abc" (atoi gives 0) falls back to 24.
        const int px = size && std::atoi(size) > 0 ? std::atoi(size) : kCursorSize;
        cursorTheme_ = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), px, connection_.shm());
        if (!cursorTheme_)
            return;
        cursorSurface_ = wl_compositor_create_surface(connection_.compositor());
    }
    // Themes differ in naming: "left_ptr" is the X11 name of the arrow, "default" the CSS one.
    wl_cursor* cursor = wl_cursor_theme_get_cursor(cursorTheme_, "left_ptr");
    if (!cursor)
        cursor = wl_cursor_theme_get_cursor(cursorTheme_, "default");
    if (!cursor || cursor->image_count == 0) {
        // No theme: the compositor shows nothing rather than a stale image.
        wl_pointer_set_cursor(wlPointer_, serial, nullptr, 0, 0);
        return;
    }
    // Only the first image is used, so an animated cursor stands still.
    wl_cursor_image* image = cursor->images[0];
    // The buffer belongs to the theme and must not be destroyed here.
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    wl_surface_attach(cursorSurface_, buffer, 0, 0);
    wl_surface_damage(cursorSurface_, 0, 0, static_cast<std::int32_t>(image->width),
                      static_cast<std::int32_t>(image->height));
    // Attach and damage are only pending state until this commit.
    wl_surface_commit(cursorSurface_);
    wl_pointer_set_cursor(wlPointer_, serial, cursorSurface_,
                          static_cast<std::int32_t>(image->hotspot_x),
                          static_cast<std::int32_t>(image->hotspot_y));
}

// Sets the cursor on every enter, since the protocol leaves the pointer's image undefined then. An
// enter event has no timestamp, hence the 0.
void WaylandSeat::PointerEnter(wl_surface* surface, std::uint32_t serial, glm::vec2 at) {
    pointerOver_ = surface == surface_;
    if (!pointerOver_)
        return;
    SetCursor(serial);
    input_.PointerAt(0, at);
}

void WaylandSeat::PointerLeave(wl_surface* surface) {
    if (surface != surface_)
        return;
    pointerOver_ = false;
    input_.PointerLeft();
}

void WaylandSeat::PointerMotion(std::uint32_t timeMs, glm::vec2 at) {
    if (pointerOver_)
        input_.PointerAt(timeMs, at);
}

void WaylandSeat::PointerButton(std::uint32_t timeMs, std::uint32_t button, bool pressed) {
    if (pointerOver_)
        input_.PointerButton(timeMs, button, pressed);
}

void WaylandSeat::TouchDown(std::uint32_t timeMs, wl_surface* surface, std::int32_t id,
                            glm::vec2 at) {
    if (surface == surface_)
        input_.TouchDown(timeMs, id, at);
}

} // namespace wp
