// The headless context: an OpenGL ES 3 context with no display, current after creation.
#include "render/HeadlessContext.h"

#include "RenderTestScene.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

namespace wp {
namespace {

TEST(HeadlessContextTest, GivesACurrentOpenGlEs3Context) {
    WP_REQUIRE_GL();
    HeadlessContext* context = test::SharedContext();
    context->MakeCurrent();
    EXPECT_FALSE(epoxy_is_desktop_gl());
    EXPECT_GE(epoxy_gl_version(), 30);
    EXPECT_NE(context->description().find("OpenGL ES"), std::string::npos)
        << context->description();
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    EXPECT_GE(maxSamples, 4);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace wp
