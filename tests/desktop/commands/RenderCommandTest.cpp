// `wallpaper render` end to end on a headless context: the stored background, gradient and
// behaviour reach the pixels, seeds are reproducible, a hidden wallpaper draws nothing, and
// the three kinds of output.
#include "desktop/commands/RenderCommand.h"

#include "prefs/PreferenceTestDir.h"
#include "render/HeadlessContext.h"
#include "render/Png.h"
#include "scene/GradientCatalogue.h"

#include "desktop/cli/SizeText.h"
#include <CLI/CLI.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace wp {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

struct Result {
    // A value outside the exit codes 0, 1 and 2 that the tests look for.
    int code = -1;
    std::string out, err;
};

Result RunRender(const RenderRequest& request) {
    std::ostringstream out, err;
    Result r;
    r.code = RunRenderCommand(request, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Empty when this machine can draw headless, else why not.
const std::string& NoGlReason() {
    // The lambda runs once, on first use, and its answer is kept for the rest of the process, so a
    // machine without GL does not try to create a context again in each test.
    static const std::string reason = [] {
        try {
            HeadlessContext context;
            return std::string();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    }();
    return reason;
}

// GTEST_SKIP returns from the function it stands in, so this has to be a macro used directly in a
// test body. As a helper function it would leave only the helper and let the test go on. The
// do-while makes it a single statement.
#define WP_REQUIRE_GL()                                                                            \
    do {                                                                                           \
        if (!NoGlReason().empty())                                                                 \
            GTEST_SKIP() << "no headless GL on this machine: " << NoGlReason();                    \
    } while (false)

Texture ReadImage(const fs::path& path) {
    const std::string bytes = ReadFile(path);
    return ReadPng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                   path.string());
}

Rgba8 PixelAt(const Texture& image, int x, int y) {
    // Rows follow each other from the top with four bytes a pixel: in an image 270 wide, (3, 240)
    // starts at (240 * 270 + 3) * 4 = 259212. The coordinates are not checked, so callers must
    // stay inside the image.
    const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
}

// Share of pixels whose colour differs by more than a little in any channel.
double DifferingShare(const Texture& a, const Texture& b) {
    // A size mismatch fails the test but does not stop the function, so the loop is bounded by the
    // shorter image. The result is a share of the first image's pixels, which must not be empty or
    // the division has no meaning.
    EXPECT_EQ(a.rgba.size(), b.rgba.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i + 3 < std::min(a.rgba.size(), b.rgba.size()); i += 4) {
        for (std::size_t c = 0; c < 3; ++c) {
            if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > 8) {
                ++differing;
                // Leaves the channel loop at the first difference, so a pixel counts once even
                // when all three channels differ.
                break;
            }
        }
    }
    return static_cast<double>(differing) / static_cast<double>(a.rgba.size() / 4);
}

// Hue in degrees of a colour bright and saturated enough to have one, else -1.
float HueOf(float r, float g, float b) {
    // Expects channels from 0 to 1. Once the test below has passed, hi - lo is at least 0.25 * 0.3
    // = 0.075, so the divisions by it cannot be by zero.
    const float hi = std::max({r, g, b}), lo = std::min({r, g, b});
    if (hi < 0.3f || hi > 0.97f || hi - lo < 0.25f * hi)
        return -1;
    const float d = hi - lo;
    // Each branch measures from the strongest channel in sixths of the circle. fmod keeps the
    // sign, so reds leaning to blue come out negative: (0.8, 0.2, 0.4) gives -0.33, then -20
    // degrees, and the last line turns that into 340. A real hue is therefore never negative and
    // cannot be taken for the -1.
    float h = hi == r ? std::fmod((g - b) / d, 6.0f) : hi == g ? (b - r) / d + 2 : (r - g) / d + 4;
    h *= 60.0f;
    return h < 0 ? h + 360.0f : h;
}

float HueDistance(float a, float b) {
    const float d = std::abs(a - b);
    // Hue is a circle, so the shorter way round counts: 350 and 10 are 340 apart one way and 20
    // the other.
    return std::min(d, 360.0f - d);
}

// The hues a catalogue entry passes through, sampled along its colour keys.
std::vector<float> GradientHues(std::size_t entry) {
    const auto keys = GradientCatalogue::Keys(entry);
    std::vector<float> hues;
    // Written as k + 1 < size so that an entry with fewer than two keys gives no samples instead
    // of wrapping below zero.
    for (std::size_t k = 0; k + 1 < keys.size(); ++k) {
        // Both ends are included, giving 21 samples per pair of keys; an entry with five keys
        // gives 84 before the dim and grey ones are dropped. Key times are ignored, since only
        // which hues occur matters, not where.
        for (int s = 0; s <= 20; ++s) {
            const float t = static_cast<float>(s) / 20.0f;
            const auto mix = [t](std::uint8_t a, std::uint8_t b) {
                // Converted to float before subtracting, so a falling channel works too, and
                // scaled from 0..255 to the 0..1 that HueOf expects.
                return (static_cast<float>(a) + (static_cast<float>(b) - a) * t) / 255.0f;
            };
            const float h = HueOf(mix(keys[k].r, keys[k + 1].r), mix(keys[k].g, keys[k + 1].g),
                                  mix(keys[k].b, keys[k + 1].b));
            if (h >= 0)
                hues.push_back(h);
        }
    }
    return hues;
}

// Of the image's coloured pixels, the share whose hue lies on the entry's gradient.
double ShareOnGradient(const Texture& image, std::size_t entry, std::size_t* coloured) {
    // The hues are worked out once per image, then each coloured pixel is compared with the whole
    // list and counts as on the gradient when one lies within 20 degrees.
    const std::vector<float> hues = GradientHues(entry);
    std::size_t total = 0, on = 0;
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        const float h =
            HueOf(image.rgba[i] / 255.0f, image.rgba[i + 1] / 255.0f, image.rgba[i + 2] / 255.0f);
        if (h < 0)
            continue;
        ++total;
        on += std::any_of(hues.begin(), hues.end(),
                          [h](float g) { return HueDistance(h, g) <= 20.0f; });
    }
    *coloured = total;
    // An image without coloured pixels gives 0 instead of dividing by zero. That looks the same as
    // no match, so the caller has to check the count handed back through the pointer.
    return total == 0 ? 0.0 : static_cast<double>(on) / static_cast<double>(total);
}

std::string PrefsXml(const std::string& entries) {
    // The entries are inserted unescaped, so they must be complete XML elements.
    return "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n<map>\n" + entries +
           "</map>\n";
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    // An unset PATH is treated as empty and finds nothing; it must not reach the stream as a null
    // pointer.
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Gives each test its own folder for inputs and outputs, and small portrait requests to start
// from, which a test then changes only where it matters.
class RenderCommandTest : public ::testing::Test {
protected:
    // A small portrait frame keeps the suite quick on llvmpipe.
    RenderRequest Request(const std::string& out, std::int64_t frames) const {
        RenderRequest request;
        request.out = dir.path() / out;
        request.frames = frames;
        // 270 by 480 is 129600 pixels; the pixel counts and shares asked for in the tests below
        // are to be read against that.
        request.size = {270, 480};
        return request;
    }

    fs::path WriteText(const std::string& name, const std::string& text) const {
        const fs::path path = dir.path() / name;
        test::WriteFileInPlace(path, text);
        return path;
    }

    // Renders and decodes the PNG, failing the test when the run does not succeed.
    Texture Render(RenderRequest request) const {
        const Result r = RunRender(request);
        // EXPECT is used because ASSERT can only return from a function without a result. After a
        // failure an empty texture goes back, so callers check that before they index into it.
        EXPECT_EQ(r.code, 0) << r.err;
        // A successful run can still leave no file, as happens when the wallpaper was hidden
        // throughout, so existence is tested separately from the code.
        if (r.code != 0 || !fs::exists(request.out))
            return {};
        return ReadImage(request.out);
    }

    test::PreferenceTestDir dir;
};

TEST(RenderMemoryTest, SaysWhatASizeTakesFromAGigabyteAndRefusesWhatDoesNotFit) {
    constexpr std::uint64_t kGB = 1'000'000'000;
    struct Case {
        glm::ivec2 size;
        std::optional<std::uint64_t> available;
        const char* text; // nullptr: nothing said
        bool refuse;
    };
    // Below about 1 GB nothing is said, so 8192x8192, near 0.8 GB, stays silent. Above that the
    // need is stated, and the run is refused only when it exceeds what is available. With no
    // figure for available memory, the size is stated but not refused. The last case shows that a
    // small size is refused too when just 0.1 GB is free.
    const Case cases[] = {
        {{1080, 1920}, 16 * kGB, nullptr, false},
        {{8192, 8192}, 16 * kGB, nullptr, false},
        {{10000, 10000}, 16 * kGB, "10000x10000 takes about 1.1 GB of memory", false},
        {{16384, 16384}, std::nullopt, "16384x16384 takes about 2.8 GB of memory", false},
        {{16384, 16384},
         2 * kGB,
         "--size 16384x16384 takes about 2.8 GB of memory and 2.0 GB is available; give a "
         "smaller --size",
         true},
        {{4096, 4096}, kGB / 10, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.x) + "x" + std::to_string(c.size.y));
        const auto note = CheckRenderMemory(c.size, c.available);
        // A null text has two meanings: with refuse unset there must be no note, but with refuse
        // set there must be one and only its wording is left unchecked.
        if (c.text == nullptr && !c.refuse) {
            EXPECT_FALSE(note) << note->text;
            continue;
        }
        ASSERT_TRUE(note);
        EXPECT_EQ(note->refuse, c.refuse);
        if (c.text != nullptr) {
            EXPECT_EQ(note->text, c.text);
        }
    }
    // The measured peaks the estimate stands on, within a tenth.
    EXPECT_NEAR(static_cast<double>(RenderPeakBytes({1080, 1920})), 122e6, 12e6);
    EXPECT_NEAR(static_cast<double>(RenderPeakBytes({8192, 8192})), 795e6, 80e6);
    // The estimate is not proportional to the pixels alone: 16384x16384 has about 129 times the
    // pixels of 1080x1920 but needs only about 23 times the memory, so small and large sizes are
    // both pinned.
    EXPECT_NEAR(static_cast<double>(RenderPeakBytes({16384, 16384})), 2766e6, 277e6);
}

TEST(RenderSizeTest, ParsesWidthByHeightAndRejectsTheRest) {
    EXPECT_EQ(ParseSizeText("1080x1920"), glm::ivec2(1080, 1920));
    EXPECT_EQ(ParseSizeText("1X16384"), glm::ivec2(1, 16384));
    // 16384 is the largest side allowed, so 16385 is the first refused. Signs and inner spaces are
    // refused as well, and a number too large for an int must give the same exception type as any
    // other bad text.
    for (const char* bad : {"", "1080", "x1920", "1080x", "0x10", "10x0", "-5x10", "+5x10",
                            "10x10x10", "16385x10", "1080 x1920", "axb", "99999999999x1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseSizeText(bad), std::invalid_argument);
    }
}

TEST(RenderOptionsTest, BadOptionsAreRejectedBeforeAnythingRuns) {
    // Should one be let through, its run fails at once without writing anything.
    const std::string kOut = "/nonexistent-directory/a.png";
    const std::vector<std::vector<std::string>> cases = {
        {"render"}, // --out is required
        {"render", "--out", kOut, "--size", "10"},
        {"render", "--out", kOut, "--size", "0x10"},
        {"render", "--out", kOut, "--frames", "many"},
        {"render", "--out", kOut, "--seed", "-1"},
        {"render", "--out", kOut, "--colour", "red"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        // A new parser for each case, so options taken in by an earlier parse cannot influence the
        // next one.
        CLI::App app;
        AddRenderCommand(app);
        // The vector overload of parse takes arguments from the back, so {render, --out, FILE} has
        // to be handed over as {FILE, --out, render}.
        std::vector<std::string> reversed(args.rbegin(), args.rend()); // CLI11 takes them so
        EXPECT_THROW(app.parse(reversed), CLI::ParseError);
    }
}

// Has no GL requirement, so code 2 must come out even on a machine that cannot draw.
TEST_F(RenderCommandTest, BadUsageAndUnreadableInputsExitTwoWithTheReason) {
    // Valid JSON, but the event has no type, so this tests the check of the contents and not the
    // JSON parser. The preference file on the next line is cut off inside a tag.
    const fs::path badEvents = WriteText("bad-events.json", "[{\"frame\": 0}]");
    const fs::path corruptPrefs = WriteText("corrupt.xml", "<map><int name=");
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything and receive the folder
        // as an argument.
        void (*change)(RenderRequest&, const fs::path& dir);
        const char* reason; // part of the message
    };
    const Case cases[] = {
        {"other extension", [](RenderRequest& r, const fs::path& d) { r.out = d / "a.jpg"; },
         "FILE.png"},
        {"no frames", [](RenderRequest& r, const fs::path&) { r.frames = 0; }, "--frames"},
        {"no step", [](RenderRequest& r, const fs::path&) { r.dtSeconds = 0; }, "--dt"},
        {"zero size",
         [](RenderRequest& r, const fs::path&) {
             r.size = {0, 10};
         },
         "--size"},
        {"bad clock", [](RenderRequest& r, const fs::path&) { r.clock = "noon"; }, "--clock"},
        {"missing prefs", [](RenderRequest& r, const fs::path& d) { r.prefs = d / "none.xml"; },
         "none.xml"},
        {"corrupt prefs", [](RenderRequest& r, const fs::path& d) { r.prefs = d / "corrupt.xml"; },
         "corrupt.xml"},
        {"missing scene", [](RenderRequest& r, const fs::path& d) { r.scene = d / "none.json"; },
         "none.json"},
        {"missing events",
         [](RenderRequest& r, const fs::path& d) { r.events = d / "none-events.json"; },
         "none-events.json"},
        {"bad events",
         [](RenderRequest& r, const fs::path& d) { r.events = d / "bad-events.json"; },
         "bad-events.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a request that is valid apart from the one change, so the message can be
        // blamed on that change alone.
        RenderRequest request = Request("out.png", 2);
        c.change(request, dir.path());
        const Result r = RunRender(request);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.path() / "out.png"));
    }
}

TEST_F(RenderCommandTest, BackgroundIsTheStoredColourExactly) {
    WP_REQUIRE_GL();
    struct Case {
        const char* name;
        std::string prefs;  // XML entries; empty: no preference file
        std::string events; // events file; empty: none
        Rgba8 expected;
    };
    // The integers are ARGB: -15584170 is 0xFF123456, -16744320 is 0xFF008080, and -2130771968 is
    // 0x80FF0000, whose half alpha must not show, as the result is opaque red. The event case
    // changes the colour at frame 0 without a preference file.
    const Case cases[] = {
        {"default", "", "", {0, 0, 34, 255}},
        {"stored",
         "<int name=\"BackgroundColor_key\" value=\"-15584170\" />\n",
         "",
         {0x12, 0x34, 0x56, 255}},
        {"alpha byte ignored",
         "<int name=\"BackgroundColor_key\" value=\"-2130771968\" />\n",
         "",
         {255, 0, 0, 255}},
        {"changed while running",
         "",
         R"([{"frame": 0, "type": "preference", "key": "BackgroundColor_key",
              "value": -16744320, "kind": "int"}])",
         {0, 128, 128, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderRequest request = Request(std::string(c.name) + ".png", 3);
        if (!c.prefs.empty())
            request.prefs = WriteText("prefs.xml", PrefsXml(c.prefs));
        if (!c.events.empty())
            request.events = WriteText("events.json", c.events);
        const Texture image = Render(request);
        ASSERT_EQ(image.width, 270);
        ASSERT_EQ(image.height, 480);
        // The four corners and a point on the left edge, chosen where the figure must not reach,
        // as the comparison is exact and a faint glow would break it.
        for (const auto& [x, y] : {std::pair{0, 0}, {269, 0}, {0, 479}, {269, 479}, {3, 240}}) {
            const Rgba8 p = PixelAt(image, x, y);
            EXPECT_EQ(p, c.expected) << "at " << x << "," << y << ": " << int(p.r) << ","
                                     << int(p.g) << "," << int(p.b) << "," << int(p.a);
        }
    }
}

TEST_F(RenderCommandTest, TrailsTakeTheColoursOfTheStoredGradient) {
    WP_REQUIRE_GL();
    // Blue to magenta to red against greens only: no hue of one lies on the other. A black
    // background keeps the trails' own hues.
    constexpr std::size_t kEntries[] = {0, 6};
    Texture images[2];
    for (int i = 0; i < 2; ++i) {
        RenderRequest request = Request("gradient" + std::to_string(i) + ".png", 60);
        // 60 frames of 0.05 s cover 3 seconds of the scene, so the trails have time to spread over
        // more of their colours.
        request.dtSeconds = 0.05;
        request.prefs = WriteText(
            "prefs.xml", PrefsXml("<int name=\"BackgroundColor_key\" value=\"-16777216\" />\n"
                                  "<string name=\"ColorGradient_key\">" +
                                  std::to_string(kEntries[i]) + "</string>\n"));
        images[i] = Render(request);
        // Checked before the next round because an empty image would later read as having no
        // coloured pixels.
        ASSERT_FALSE(images[i].rgba.empty());
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("entry " + std::to_string(kEntries[i]));
        std::size_t coloured = 0;
        // Each image is measured against its own entry and then against the other one. The second
        // half matters: hues spread around the whole circle would score well on both, and only a
        // low share on the foreign entry shows that the setting was used.
        const double own = ShareOnGradient(images[i], kEntries[i], &coloured);
        ASSERT_GT(coloured, 500u) << "too few trail pixels to judge";
        const double other = ShareOnGradient(images[i], kEntries[1 - i], &coloured);
        EXPECT_GT(own, 0.9);
        EXPECT_LT(other, 0.1);
    }
}

TEST_F(RenderCommandTest, BehavioursDrawDifferentImages) {
    WP_REQUIRE_GL();
    const int behaviours[] = {0, 4, 9};
    std::vector<Texture> images;
    for (const int b : behaviours) {
        RenderRequest request = Request("behaviour" + std::to_string(b) + ".png", 60);
        request.prefs = WriteText("prefs.xml", PrefsXml("<string name=\"BehaviorType_key\">" +
                                                        std::to_string(b) + "</string>\n"));
        images.push_back(Render(request));
        ASSERT_FALSE(images.back().rgba.empty());
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Starts at i + 1, so each pair is compared once: 0 with 4, 0 with 9, and 4 with 9. The
        // threshold of 0.02 is 2592 of the 129600 pixels.
        for (std::size_t j = i + 1; j < images.size(); ++j) {
            SCOPED_TRACE(std::to_string(behaviours[i]) + " against " +
                         std::to_string(behaviours[j]));
            EXPECT_GT(DifferingShare(images[i], images[j]), 0.02);
        }
    }
}

TEST_F(RenderCommandTest, ATrailStartsAtItsParticleNeverAtTheWorldOrigin) {
    WP_REQUIRE_GL();
    // Particles that never move, off the centre; the world origin is the centre pixel. A
    // trail's first point is its particle's, so nothing may join the two. Frame 12 is soon
    // after the first births, frame 61 after the first recorded point has aged out.
    for (const std::int64_t frames : {12, 61}) {
        SCOPED_TRACE("frames " + std::to_string(frames));
        RenderRequest request = Request("origin.png", frames);
        // A square with an even side puts the world origin at pixel (120, 120), which the
        // distances below are measured from.
        request.size = {240, 240};
        request.scene = fs::path(WP_FIXTURE_DIR) / "trail-origin.json";
        const Texture image = Render(request);
        ASSERT_FALSE(image.rgba.empty());

        const auto brightness = [&image](int x, int y) {
            const Rgba8 p = PixelAt(image, x, y);
            return std::max({p.r, p.g, p.b});
        };
        int ex = 0, ey = 0;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 240; ++x) {
                // Finds the brightest pixel, taken as the place of the particles. The strict
                // comparison keeps the first of equals in row order.
                if (brightness(x, y) > brightness(ex, ey)) {
                    ex = x;
                    ey = y;
                }
            }
        }
        ASSERT_GT(brightness(ex, ey), 200) << "the emitter's particles do not show";
        // Needed for the test to mean anything: particles near the centre would leave no stretch
        // of line to inspect.
        ASSERT_GT(std::hypot(ex - 120, ey - 120), 30.0) << "the emitter is not off the centre";
        // From the centre to well short of the particles' squares and their glow.
        for (int step = 0; step <= 60; ++step) {
            // Walks 60 hundredths of the way. With the particles at (200, 120) it reads from x =
            // 120 up to x = 168 and stops 32 pixels before them.
            const double t = step / 100.0;
            const int x = static_cast<int>(std::lround(120 + (ex - 120) * t));
            const int y = static_cast<int>(std::lround(120 + (ey - 120) * t));
            EXPECT_LT(brightness(x, y), 24) << "a line from the centre at " << x << "," << y;
        }
    }
}

TEST_F(RenderCommandTest, TheSameSeedGivesTheSamePixelsAndAnotherSeedOthers) {
    WP_REQUIRE_GL();
    const auto render = [this](const std::string& name, std::uint64_t seed) {
        RenderRequest request = Request(name, 30);
        request.seed = seed;
        const Result r = RunRender(request);
        EXPECT_EQ(r.code, 0) << r.err;
        // Returns the file's bytes and not decoded pixels, so equal results also require the PNG
        // encoding to be repeatable.
        return ReadFile(request.out);
    };
    const std::string first = render("a.png", 7);
    // Two empty results would compare equal, so the first is checked before it serves as the
    // reference.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(render("b.png", 7), first);
    EXPECT_NE(render("c.png", 8), first);
}

TEST_F(RenderCommandTest, FramesAreNumberedInTheirDirectoryAndTheLastIsThePngRun) {
    WP_REQUIRE_GL();
    RenderRequest frames = Request("frames/", 4); // trailing slash: made when missing
    const Result r = RunRender(frames);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(frames.out))
        names.push_back(e.path().filename().string());
    // A directory is read in no particular order, so the names are sorted before comparing; the
    // zero padding makes text order the same as frame order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame-00000.png", "frame-00001.png",
                                               "frame-00002.png", "frame-00003.png"}));
    const Texture first = ReadImage(frames.out / "frame-00000.png");
    EXPECT_EQ(first.width, 270);
    EXPECT_EQ(first.height, 480);

    // An existing directory without the slash is a frame directory too.
    RenderRequest again = Request("frames", 2);
    // Read before the next run, because that run writes the same file again. Equal bytes show that
    // frame 1 does not depend on how many frames follow it.
    const std::string before = ReadFile(frames.out / "frame-00001.png");
    ASSERT_EQ(RunRender(again).code, 0);
    EXPECT_EQ(ReadFile(dir.path() / "frames/frame-00001.png"), before);

    RenderRequest last = Request("last.png", 4);
    ASSERT_EQ(RunRender(last).code, 0);
    // A single image from a 4-frame run must be its last frame, which is number 3 because
    // numbering starts at 0.
    EXPECT_EQ(ReadImage(last.out).rgba, ReadImage(frames.out / "frame-00003.png").rgba);
}

TEST_F(RenderCommandTest, AHiddenWallpaperDrawsNothingAndKeepsItsLastImage) {
    WP_REQUIRE_GL();
    RenderRequest never = Request("never/", 10);
    never.events = WriteText("hide.json", R"([{"frame": 0, "type": "visibility",
                                               "visible": false}])");
    const Result hidden = RunRender(never);
    EXPECT_EQ(hidden.code, 0) << hidden.err;
    EXPECT_NE(hidden.err.find("hidden"), std::string::npos) << hidden.err;
    // The directory is still created, so a caller can tell a run that drew nothing from one that
    // never started.
    EXPECT_TRUE(fs::is_empty(never.out));

    RenderRequest png = Request("never.png", 10);
    png.events = never.events;
    EXPECT_EQ(RunRender(png).code, 0);
    EXPECT_FALSE(fs::exists(png.out));

    // Shown for frames 0..5, hidden for 6..9, shown again from 10.
    RenderRequest some = Request("some/", 12);
    some.events = WriteText("hide-some.json", R"([
        {"frame": 6, "type": "visibility", "visible": false},
        {"frame": 10, "type": "visibility", "visible": true}])");
    const Result r = RunRender(some);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto frame = [&](int i) {
        char name[32];
        // Padded to five digits to match the names the command writes: 5 gives frame-00005.png.
        std::snprintf(name, sizeof name, "frame-%05d.png", i);
        return ReadImage(some.out / name).rgba;
    };
    // Shows that the scene still moves just before it is hidden. In a still scene the equalities
    // below would hold without any hiding.
    EXPECT_NE(frame(4), frame(5));
    for (int i = 6; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frame(i), frame(5));
    }
    // Drawing must resume at the frame the event names; a wallpaper that stayed hidden would
    // repeat frame 5 here too.
    EXPECT_NE(frame(10), frame(5));
}

// Pixels that are not the default background.
std::size_t FigurePixels(const Texture& image) {
    std::size_t drawn = 0;
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4)
        drawn += image.rgba[i] > 8 || image.rgba[i + 1] > 8 || image.rgba[i + 2] > 42;
    return drawn;
}

TEST_F(RenderCommandTest, TheFirstWrittenFrameShowsTheWholeFigure) {
    WP_REQUIRE_GL();
    RenderRequest cold = Request("cold.png", 1);
    cold.warmupSeconds = 0;
    const Texture empty = Render(cold);
    const Texture warm = Render(Request("warm.png", 1)); // the default warm-up
    ASSERT_FALSE(empty.rgba.empty());
    ASSERT_FALSE(warm.rgba.empty());
    const std::size_t before = FigurePixels(empty), after = FigurePixels(warm);
    // The lower bound of 1 keeps the test meaningful when the cold frame is empty: without it the
    // requirement would shrink to more than zero pixels, and with it at least 21 are needed.
    EXPECT_GT(after, 20 * std::max<std::size_t>(before, 1)) << before << " then " << after;
    // A fiftieth of the frame is 2592 pixels; the buffer length is divided by 4 first because it
    // counts bytes.
    EXPECT_GT(after, empty.rgba.size() / 4 / 50) << "the figure covers too little of the frame";

    // A warm-up is the scene run that long: one second of it and one written frame are the
    // 61st frame of a run without one.
    RenderRequest second = Request("second.png", 1);
    // One second stands for 60 steps here, so the written frame is step 61, the same as the last
    // frame of the 61-frame run without a warm-up.
    second.warmupSeconds = 1.0;
    RenderRequest run = Request("run.png", 61);
    run.warmupSeconds = 0;
    EXPECT_TRUE(Render(second).rgba == Render(run).rgba) << "the warm-up ran another scene";
}

TEST_F(RenderCommandTest, EventsCountWrittenFramesAndFrameZeroComesBeforeTheWarmUp) {
    WP_REQUIRE_GL();
    // Hidden from written frame 2 on: frames 0 and 1 are drawn, the rest repeat frame 1.
    RenderRequest late = Request("late/", 4);
    // The event's frame number counts written frames. If warm-up steps counted as well, the
    // wallpaper would already be hidden before the first image.
    late.events = WriteText("late.json", R"([{"frame": 2, "type": "visibility",
                                              "visible": false}])");
    const Result r = RunRender(late);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto frame = [&](int i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05d.png", i);
        return ReadImage(late.out / name).rgba;
    };
    // The two visible frames must differ, or the repeats checked next would prove nothing about
    // hiding.
    EXPECT_FALSE(frame(0) == frame(1));
    EXPECT_TRUE(frame(2) == frame(1)) << "frame 2 was drawn while hidden";
    EXPECT_TRUE(frame(3) == frame(1)) << "frame 3 was drawn while hidden";

    // Frame 0's events set the scene up before the warm-up: with a second of warm-up, the
    // first frame is the 61st of a run without one, speed change and all.
    const fs::path faster = WriteText("speed.json", R"([{"frame": 0, "type": "preference",
        "key": "SimulationSpeed_key", "value": "6"}])");
    RenderRequest warmed = Request("warmed.png", 1);
    warmed.warmupSeconds = 1.0;
    warmed.events = faster;
    RenderRequest ran = Request("ran.png", 61);
    ran.warmupSeconds = 0;
    ran.events = faster;
    // The control run without the event: if it gave the same image, the equality above it could
    // not tell whether the speed change was applied at all.
    RenderRequest unchanged = Request("unchanged.png", 61);
    unchanged.warmupSeconds = 0;
    const Texture first = Render(warmed);
    EXPECT_TRUE(first.rgba == Render(ran).rgba) << "frame 0's events came after the warm-up";
    EXPECT_FALSE(first.rgba == Render(unchanged).rgba) << "the event does not show";
}

TEST_F(RenderCommandTest, VideoGoesThroughTheEncoderOrFailsClearlyWithoutIt) {
    WP_REQUIRE_GL();
    RenderRequest missing = Request("missing.mp4", 3);
    // A program name that should exist nowhere makes the start fail, so this half of the test runs
    // on machines without the real encoder too.
    missing.videoProgram = "wp-no-such-encoder";
    const Result failed = RunRender(missing);
    EXPECT_EQ(failed.code, 1);
    // The message must name the program that was looked for, as the user can choose it.
    EXPECT_NE(failed.err.find("wp-no-such-encoder was not found"), std::string::npos) << failed.err;

    if (!OnPath("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    RenderRequest video = Request("video.mp4", 10);
    const Result r = RunRender(video);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string bytes = ReadFile(video.out);
    // Guards the substr below, which throws when its start lies past the end of the string.
    ASSERT_GT(bytes.size(), 12u);
    // A box starts with four bytes of length, and its type follows in bytes 4 to 7.
    EXPECT_EQ(bytes.substr(4, 4), "ftyp"); // an MP4 file begins with its type box
    // The index (moov) comes before the frames (mdat), so playback starts at once.
    const std::size_t index = bytes.find("moov"), frames = bytes.find("mdat");
    ASSERT_NE(index, std::string::npos);
    ASSERT_NE(frames, std::string::npos);
    EXPECT_LT(index, frames);
    if (OnPath("ffprobe")) {
        // Counting frames makes the tool decode the stream instead of trusting the header, so a
        // video whose later frames are missing is noticed. The quotes keep a path with spaces in
        // one piece.
        const std::string command = "ffprobe -v error -count_frames -select_streams v:0 "
                                    "-show_entries stream=nb_read_frames -of csv=p=0 '" +
                                    video.out.string() + "'";
        FILE* probe = ::popen(command.c_str(), "r");
        ASSERT_NE(probe, nullptr);
        char line[64] = {};
        const bool read = std::fgets(line, sizeof line, probe) != nullptr;
        ::pclose(probe);
        // Asserted after the pipe is closed, so a failed read does not leave the child process
        // behind.
        ASSERT_TRUE(read);
        // atoi stops at the line break that follows the number.
        EXPECT_EQ(std::atoi(line), 10);
    }
    // The video's first frame shows the figure, not the empty background.
    const fs::path first = dir.path() / "first.png";
    // Decodes one frame to a PNG for ReadImage. -nostdin keeps the tool from reading the test's
    // own input, and the rgba format gives four channels a pixel.
    const std::string decode = "ffmpeg -v error -nostdin -y -i '" + video.out.string() +
                               "' -frames:v 1 -pix_fmt rgba '" + first.string() + "'";
    ASSERT_EQ(std::system(decode.c_str()), 0);
    const Texture opening = ReadImage(first);
    // The same share as for a warmed-up still image, which shows that the warm-up is also applied
    // to video and its steps are not recorded as opening frames.
    EXPECT_GT(FigurePixels(opening), opening.rgba.size() / 4 / 50);
}

} // namespace
} // namespace wp
