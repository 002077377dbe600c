/*
 * Checks how the manager frames the scene's content for a given screen. SetCameraInit moves the
 * camera object, measures the content under a root found by name, and derives the orthographic
 * size and the board value from the screen's proportions and the content's extents. The remaining
 * tests cover the pieces on their own: the bounds gathered from a root and its active renderers,
 * and the screen aspect. The camera and its object must both be present before any framing is
 * done.
 */
#include "scene/WallpaperFixture.h"

#include <gtest/gtest.h>

namespace wp::testing {
namespace {

class CameraFramingTest : public WallpaperFixture {};

TEST_F(CameraFramingTest, SizeAndBoardFollowScreenAndContent) {
    // Decides the name given to the content object: BOX and SCENE are accepted as roots, while
    // None uses a name that matches neither.
    enum class Root { Box, Scene, None };
    struct Case {
        const char* name;
        int width, height;
        glm::vec2 extents; // of the content
        Root root;
        float size;  // expected orthographic size; the previous size is 9
        float board; // expected board; the previous board is 1
    };
    // The difference between the extents picks the case. In portrait the size is 2.55 and the
    // board is 3.6 only above a difference of 1: {2, 4} differs by 2, {2, 3} by exactly 1 and
    // stays at 0.6. In landscape a difference below 1 uses the whole-number quotient of width and
    // height: 2106 / 1080 counts as 1 and gives 1.43, 2400 / 1080 counts as 2 and gives 1.22. A
    // square screen follows the landscape rule.
    const Case cases[] = {
        {"portrait, tall content", 1080, 1920, {2, 4}, Root::Box, 2.55f, 3.6f},
        {"portrait, squarish content", 1080, 1920, {2, 2.5f}, Root::Box, 2.55f, 0.6f},
        {"portrait, difference exactly 1", 1080, 1920, {2, 3}, Root::Box, 2.55f, 0.6f},
        {"portrait, wide content", 1080, 1920, {4, 2}, Root::Box, 2.55f, 3.6f},
        {"portrait, SCENE as root", 1080, 1920, {2, 4}, Root::Scene, 2.55f, 3.6f},
        {"portrait, no root", 1080, 1920, {2, 4}, Root::None, 2.55f, 0.6f},
        {"16:9 landscape, quotient 1", 1920, 1080, {2, 2.5f}, Root::Box, 1.43f, 0.6f},
        {"2:1 landscape, quotient 2", 2160, 1080, {2, 2.5f}, Root::Box, 1.22f, 0.6f},
        {"20:9 landscape, quotient 2", 2400, 1080, {2, 2.5f}, Root::Box, 1.22f, 0.6f},
        {"1.95:1 landscape, quotient 1", 2106, 1080, {2, 2.5f}, Root::Box, 1.43f, 0.6f},
        {"landscape, difference exactly 1", 1920, 1080, {2, 3}, Root::Box, 2.55f, 0.6f},
        {"landscape, long content", 1920, 1080, {1, 4}, Root::Scene, 2.55f, 0.6f},
        {"square screen", 1080, 1080, {2, 2.5f}, Root::Box, 1.43f, 0.6f},
        {"landscape, no root", 1920, 1080, {2, 2.5f}, Root::None, 9.0f, 1.0f},
        {"landscape, zero height", 1920, 0, {2, 2.5f}, Root::Box, 9.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.screen().width = c.width;
        engine.screen().height = c.height;
        // Extents are half sizes, so the sprite is made twice as large.
        sprite->size = c.extents * 2.0f;
        box->SetName(c.root == Root::Box ? "BOX" : c.root == Root::Scene ? "SCENE" : "content");
        // The starting values 9 and 1 differ from every computed result, so rows that expect them
        // prove the fields were left alone.
        camera->orthographicSize = 9.0f;
        manager->board = 1.0f;
        manager->sceneBounds = {};
        cam->SetLocalPosition({1, 2, 3});

        manager->SetCameraInit();

        // The camera object is moved in every row, even where the size and board keep their old
        // values.
        EXPECT_EQ(cam->localPosition(), glm::vec3(0, 0, 10));
        EXPECT_FLOAT_EQ(camera->orthographicSize, c.size);
        EXPECT_FLOAT_EQ(manager->board, c.board);
        const bool framedContent = c.root != Root::None && c.height != 0;
        EXPECT_EQ(manager->sceneBounds.extents,
                  framedContent ? glm::vec3(c.extents, 0) : glm::vec3(0));
    }
}

TEST_F(CameraFramingTest, MissingCameraOrCamObjectIsAnError) {
    manager->camera = nullptr;
    EXPECT_THROW(manager->SetCameraInit(), std::runtime_error);
    manager->camera = camera;
    manager->CAM = nullptr;
    camera->orthographicSize = 9.0f;
    EXPECT_THROW(manager->SetCameraInit(), std::runtime_error);
    // The missing object is detected before the size is written, so the old 9 survives the throw.
    EXPECT_FLOAT_EQ(camera->orthographicSize, 9.0f);
}

TEST_F(CameraFramingTest, MaxBoundsStartAtTheRootAndSkipInactiveRenderers) {
    SceneObject* root = engine.scene().CreateObject("root");
    root->SetLocalPosition({5, 0, 0});
    SceneObject* child = engine.scene().CreateObject("child", root);
    // This sets a world position, which cancels the root's offset of 5 and centres the child on
    // the origin.
    child->SetPosition({0, 0, 0});
    child->AddComponent<SpriteRenderer>()->size = {2, 2};
    SceneObject* hidden = engine.scene().CreateObject("hidden", root);
    hidden->AddComponent<SpriteRenderer>()->size = {50, 50};
    hidden->SetActive(false);

    const Bounds b = manager->GetMaxBounds(*root);
    // The child spans -1 to 1 in x and y, and the root's own position stretches the maximum x to
    // 5. Had the inactive sprite counted, its half size of 25 would have pushed x from -20 to 30.
    EXPECT_EQ(b.min(), glm::vec3(-1, -1, 0));
    EXPECT_EQ(b.max(), glm::vec3(5, 1, 0));

    SceneObject* empty = engine.scene().CreateObject("empty");
    empty->SetLocalPosition({3, 4, 5});
    // Without renderers the result is a zero-size box at the root's position, not at the origin.
    EXPECT_EQ(manager->GetMaxBounds(*empty), (Bounds{{3, 4, 5}, {0, 0, 0}}));
}

TEST_F(CameraFramingTest, ScreenAspectIsLongSideOverShortSide) {
    engine.screen().width = 1080;
    engine.screen().height = 1920;
    manager->SetScreenAspect();
    // Swapping the sides keeps the ratio at 1 or above: 1080 by 1920 gives about 1.78, not 0.56.
    EXPECT_FLOAT_EQ(manager->scrAspect, 1920.0f / 1080.0f);
    engine.screen().width = 2400;
    engine.screen().height = 1080;
    manager->SetScreenAspect();
    EXPECT_FLOAT_EQ(manager->scrAspect, 2400.0f / 1080.0f);
}

} // namespace
} // namespace wp::testing
