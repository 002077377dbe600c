/*
 * Checks which Wayland compositors can show the wallpaper as the background, judged by the
 * interface names they announce. Where they cannot, the returned text must name the cause and the
 * ways that still work.
 */
#include "desktop/display/wayland/LayerShellSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace wp {
namespace {

TEST(LayerShellSupportTest, OnlyACompositorWithTheLayerShellCanHaveTheBackground) {
    struct Case {
        const char* name;
        std::set<std::string> interfaces;
        bool supported;
    };
    // The first two cases differ in the layer shell, which decides. The name has to match in full:
    // another version suffix or a missing prefix does not count.
    const Case cases[] = {
        {"sway",
         {"wl_compositor", "wl_shm", "wl_seat", "wl_output", "xdg_wm_base", "zwlr_layer_shell_v1",
          "zxdg_output_manager_v1"},
         true},
        {"GNOME", {"wl_compositor", "wl_shm", "wl_seat", "wl_output", "xdg_wm_base"}, false},
        {"nothing announced", {}, false},
        {"a look-alike name", {"wl_compositor", "zwlr_layer_shell_v2", "layer_shell"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto missing = MissingForWaylandBackground(c.interfaces);
        // No value means nothing is missing, so an empty answer is the good one.
        EXPECT_EQ(!missing.has_value(), c.supported);
        if (!missing)
            continue;
        // What is missing, and what works on such a compositor instead.
        for (const char* said : {"layer shell", "GNOME", "`wallpaper run`", "--fullscreen"})
            EXPECT_NE(missing->find(said), std::string::npos) << said << " in: " << *missing;
    }
}

} // namespace
} // namespace wp
