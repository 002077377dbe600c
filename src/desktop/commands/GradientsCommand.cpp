/*
 * Draws the catalogue of trail gradients as a picture, lists its names and prints one entry's
 * export text. AddGradientsCommand binds the options to a GradientsRequest, and
 * RunGradientsCommand carries out the parts asked for in the order list, export, sheet, stopping
 * at the first that fails. The sheet is painted back to front on a Canvas in memory, where every
 * shape and letter ends in Blend, and is then written as a PNG. The export instead sets up a small
 * Engine scene, lets its Manager log the colours and returns those log lines.
 */
#include "desktop/commands/GradientsCommand.h"

#include "desktop/cli/FileChecks.h"
#include "desktop/cli/NumberOption.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Gradient.h"
#include "platform/engine/ParticleSystem.h"
#include "render/Png.h"
#include "scene/GradientCatalogue.h"
#include "scene/Manager.h"

#include <CLI/CLI.hpp>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace wp {

namespace {

constexpr int kUsage = 2;
constexpr int kFailure = 1;

struct Rgb {
    float r, g, b; // 0..1
};

// A small software canvas: anti-aliased shapes by signed distance, text from the font
// atlas, blended over what is there.
class Canvas {
public:
    // Every byte starts at 255, and Blend writes only the three colour bytes, so the image stays
    // opaque whatever is drawn on it.
    Canvas(int width, int height) : image_{width, height, {}} {
        image_.rgba.assign(static_cast<std::size_t>(width) * height * 4, 255);
    }

    // Call this last: the pixels move out while width and height keep their values, so a later
    // Blend would pass its bounds check and index an empty vector.
    RgbaImage Take() { return std::move(image_); }

    // Mixes c over the pixel by alpha: white at 0.5 over black gives 127.5, stored as 128. Pixels
    // off the image are ignored, so shapes and text may overhang its edges without clipping of
    // their own.
    void Blend(int x, int y, Rgb c, float alpha) {
        if (x < 0 || y < 0 || x >= image_.width || y >= image_.height || alpha <= 0.0f)
            return;
        alpha = std::min(alpha, 1.0f);
        std::uint8_t* p = &image_.rgba[(static_cast<std::size_t>(y) * image_.width + x) * 4];
        const float src[3] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i) {
            const float v = (p[i] / 255.0f) * (1.0f - alpha) + src[i] * alpha;
            p[i] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        }
    }

    // Fills every pixel whose centre lies inside the shape; colour(x) may vary along x.
    template <class Distance, class Color>
    void Fill(float x0, float y0, float x1, float y1, Distance&& distance, Color&& color) {
        // One extra pixel on each side leaves room for the soft edge, which reaches half a pixel
        // beyond the shape.
        for (int y = static_cast<int>(std::floor(y0)) - 1; y <= static_cast<int>(y1) + 1; ++y) {
            for (int x = static_cast<int>(std::floor(x0)) - 1; x <= static_cast<int>(x1) + 1; ++x) {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                // distance is negative inside the shape. A centre half a pixel inside gets full
                // coverage, one on the outline 0.5, and one half a pixel outside none, in which
                // case color is not called.
                const float coverage = std::clamp(0.5f - distance(px, py), 0.0f, 1.0f);
                if (coverage > 0.0f)
                    Blend(x, y, color(px), coverage);
            }
        }
    }

    // Measures the distance to an inner rectangle shrunk by radius, then subtracts radius, which
    // rounds the corners. A 380 by 24 bar with radius 7 has hx 183 and hy 5; a point 190 right of
    // the centre gives qx 7 and distance 0, the outline. radius must be at least 0.5, or the
    // middle is not fully covered, and at most half the shorter side.
    template <class Color>
    void RoundedRect(float x, float y, float w, float h, float radius, Color&& color) {
        const float cx = x + w / 2, cy = y + h / 2, hx = w / 2 - radius, hy = h / 2 - radius;
        Fill(
            x, y, x + w, y + h,
            [&](float px, float py) {
                const float qx = std::max(std::abs(px - cx) - hx, 0.0f);
                const float qy = std::max(std::abs(py - cy) - hy, 0.0f);
                return std::sqrt(qx * qx + qy * qy) - radius;
            },
            color);
    }

    void Disc(float cx, float cy, float radius, Rgb color) {
        Fill(
            cx - radius, cy - radius, cx + radius, cy + radius,
            [&](float px, float py) { return std::hypot(px - cx, py - cy) - radius; },
            [&](float) { return color; });
    }

    // Text whose top-left corner is at (x, y), in a font of the atlas.
    void Text(const ImFontAtlas& atlas, const ImFont& font, float x, float y, std::string_view text,
              Rgb color) {
        unsigned char* pixels = nullptr;
        int aw = 0, ah = 0;
        // The ImGui call is not const, hence the cast; SheetFont has already had the atlas built,
        // so this only fetches the pixels and their size.
        const_cast<ImFontAtlas&>(atlas).GetTexDataAsAlpha8(&pixels, &aw, &ah);
        float pen = std::round(x);
        for (char ch : text) {
            const ImFontGlyph* g = font.FindGlyph(static_cast<ImWchar>(ch));
            if (g == nullptr)
                continue;
            const int gx = static_cast<int>(std::lround(pen + g->X0));
            const int gy = static_cast<int>(std::lround(y + g->Y0));
            const int u0 = static_cast<int>(std::lround(g->U0 * static_cast<float>(aw)));
            const int v0 = static_cast<int>(std::lround(g->V0 * static_cast<float>(ah)));
            // The size comes from the texture rather than from the glyph's quad, so one texel
            // lands on one pixel and nothing is scaled.
            const int gw = static_cast<int>(std::lround((g->U1 - g->U0) * static_cast<float>(aw)));
            const int gh = static_cast<int>(std::lround((g->V1 - g->V0) * static_cast<float>(ah)));
            for (int j = 0; j < gh; ++j) {
                for (int i = 0; i < gw; ++i) {
                    const float a = pixels[(v0 + j) * aw + u0 + i] / 255.0f;
                    Blend(gx + i, gy + j, color, a);
                }
            }
            pen += g->AdvanceX;
        }
    }

    // Adds up the same advances that move the pen in Text, so callers can right-align or reserve
    // room before drawing.
    static float TextWidth(const ImFont& font, std::string_view text) {
        float width = 0;
        for (char ch : text) {
            if (const ImFontGlyph* g = font.FindGlyph(static_cast<ImWchar>(ch)))
                width += g->AdvanceX;
        }
        return width;
    }

    void Clear(Rgb top, Rgb bottom) {
        for (int y = 0; y < image_.height; ++y) {
            // Runs from 0 in the top row to 1 in the bottom row; the max keeps an image one row
            // high from dividing by zero.
            const float t =
                static_cast<float>(y) / static_cast<float>(std::max(1, image_.height - 1));
            const Rgb c{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                        top.b + (bottom.b - top.b) * t};
            for (int x = 0; x < image_.width; ++x)
                Blend(x, y, c, 1.0f);
        }
    }

private:
    RgbaImage image_;
};

// The font atlas of the settings screen's default font, at twice its designed size so the
// pixel font stays crisp.
struct SheetFont {
    // Owns the font that the pointer below refers to, so a SheetFont has to outlive all drawing
    // with it.
    ImFontAtlas atlas;
    ImFont* font = nullptr;
    SheetFont() {
        ImFontConfig config;
        config.SizePixels = 26.0f;
        config.OversampleH = 1;
        config.PixelSnapH = true;
        font = atlas.AddFontDefault(&config);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Asking for the pixels makes ImGui build the atlas, so it must follow AddFontDefault;
        // glyph sizes and advances are known only after it.
        atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
        if (font == nullptr || pixels == nullptr)
            throw std::runtime_error("the built-in font could not be built");
    }
};

// Colours differ by entry, while the alpha envelope is the same for all of them.
Gradient CatalogueGradient(std::size_t index) {
    std::vector<ColorKey> keys;
    for (const GradientCatalogue::Key& key : GradientCatalogue::Keys(index))
        keys.push_back(GradientCatalogue::ToColorKey(key));
    Gradient gradient;
    gradient.SetKeys(keys, GradientCatalogue::AlphaEnvelope());
    return gradient;
}

} // namespace

RgbaImage DrawGradientSheet() {
    constexpr int kColumns = 2;
    // Rounds up, so an odd count leaves the last column one short: 41 entries make 21 rows, and
    // entry 21 opens the second column.
    constexpr int kRows = (GradientCatalogue::kEntryCount + kColumns - 1) / kColumns;
    constexpr float kMargin = 32, kTitle = 72, kLabel = 44, kGap = 14, kBarW = 380, kBarH = 24,
                    kPitch = 48, kColumnGap = 40, kDotR = 4.5f;
    const SheetFont font;
    // Each bar has its name beside it, as wide as the longest name.
    float nameW = 0;
    for (std::size_t index = 0; index < GradientCatalogue::kEntryCount; ++index)
        nameW = std::max(nameW, Canvas::TextWidth(*font.font, GradientCatalogue::Name(index)));
    // Rounding the name width up keeps entryW whole, so both columns start on pixel boundaries and
    // the straight sides of the bars stay sharp.
    const float entryW = kLabel + kGap + kBarW + kGap + std::ceil(nameW);
    const int width =
        static_cast<int>(2 * kMargin + kColumns * entryW + (kColumns - 1) * kColumnGap);
    const int height = static_cast<int>(kMargin + kTitle + kRows * kPitch + kMargin / 2);

    Canvas canvas(width, height);
    // The wallpaper's default background, 0, 0, 34, deepening a little downwards.
    canvas.Clear({0.0f, 0.0f, 34 / 255.0f}, {0.0f, 0.0f, 20 / 255.0f});

    const Rgb light{0.88f, 0.90f, 1.0f}, dim{0.55f, 0.58f, 0.75f};
    canvas.Text(font.atlas, *font.font, kMargin, kMargin, "Trail gradients", light);
    const std::string_view subtitle = "0 to 40; dots mark the colour keys";
    canvas.Text(font.atlas, *font.font,
                static_cast<float>(width) - kMargin - Canvas::TextWidth(*font.font, subtitle),
                kMargin, subtitle, dim);

    for (std::size_t index = 0; index < GradientCatalogue::kEntryCount; ++index) {
        const auto column = static_cast<float>(index / kRows);
        const auto row = static_cast<float>(index % kRows);
        const float x = kMargin + column * (entryW + kColumnGap);
        const float y = kMargin + kTitle + row * kPitch;

        const std::string label = std::to_string(index);
        // Labels end at x + kLabel, which lines up one-digit and two-digit numbers on the right.
        // The 13 below is half the font's 26 pixels and centres the text on the bar.
        const float labelW = Canvas::TextWidth(*font.font, label);
        canvas.Text(font.atlas, *font.font, x + kLabel - labelW, y + kBarH / 2 - 13.0f, label,
                    light);

        const float barX = x + kLabel + kGap;
        canvas.Text(font.atlas, *font.font, barX + kBarW + kGap, y + kBarH / 2 - 13.0f,
                    GradientCatalogue::Name(index), dim);
        const Gradient gradient = CatalogueGradient(index);
        canvas.RoundedRect(barX, y, kBarW, kBarH, 7.0f, [&](float px) {
            const RgbaF c = gradient.Evaluate(std::clamp((px - barX) / kBarW, 0.0f, 1.0f));
            return Rgb{c.r, c.g, c.b};
        });
        // Dots at the key times, pushed apart where keys lie closer than a dot, in order.
        const auto keys = GradientCatalogue::Keys(index);
        std::array<float, GradientCatalogue::kMaxKeys> dotX{};
        const float minX = barX + kDotR + 1, maxX = barX + kBarW - kDotR - 1,
                    spacing = 2 * kDotR + 3;
        // Left to right, each dot keeps at least 12 pixels from the one before. Keys at 0.99 and 1
        // both clamp to barX + 374.5, and the second is then pushed to 386.5, past the end of the
        // bar.
        for (std::size_t k = 0; k < keys.size(); ++k) {
            dotX[k] = std::clamp(barX + keys[k].time * kBarW, minX, maxX);
            if (k > 0)
                dotX[k] = std::max(dotX[k], dotX[k - 1] + spacing);
        }
        // Right to left, the overrun is taken back: the last dot returns to 374.5 and its
        // neighbour to 362.5, so the spacing still holds.
        for (std::size_t k = keys.size(); k-- > 0;) {
            dotX[k] = std::min(dotX[k], k + 1 < keys.size() ? dotX[k + 1] - spacing : maxX);
        }
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const float cy = y + kBarH + kDotR + 5;
            // The larger disc leaves a thin ring around the key's colour, so a dark key still
            // shows against the dark background.
            canvas.Disc(dotX[k], cy, kDotR + 1.2f, dim);
            canvas.Disc(dotX[k], cy, kDotR,
                        {keys[k].r / 255.0f, keys[k].g / 255.0f, keys[k].b / 255.0f});
        }
    }
    return canvas.Take();
}

std::vector<std::string> ExportGradient(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= GradientCatalogue::kEntryCount) {
        throw std::out_of_range("gradient " + std::to_string(index) +
                                " is outside the catalogue 0.." +
                                std::to_string(GradientCatalogue::kEntryCount - 1));
    }
    // The smallest scene the export runs in: an emitter with trails and a manager that
    // names it as the active emitter.
    Engine engine;
    SceneObject* emitter = engine.scene().CreateObject("emitter");
    emitter->AddComponent<ParticleSystem>();
    Manager* manager = engine.scene().CreateObject("manager")->AddComponent<Manager>();
    manager->activeParticle = emitter;
    manager->SetColorGradientType(index);
    // Whatever the setup logged is dropped, so that only the lines from GetColors are returned.
    // They are copied because the engine ends with this function.
    engine.log().Clear();
    manager->GetColors();
    std::vector<std::string> lines;
    for (const LogLine& line : engine.log().lines())
        lines.push_back(line.text);
    return lines;
}

int RunGradientsCommand(const GradientsRequest& request, std::ostream& out, std::ostream& err) {
    if (request.sheet.empty() && !request.exportIndex && !request.list) {
        err << "wallpaper gradients: nothing to do; give --list, --sheet FILE.png or --export N\n";
        return kUsage;
    }
    if (request.list) {
        for (std::size_t index = 0; index < GradientCatalogue::kEntryCount; ++index)
            out << index << '\t' << GradientCatalogue::Name(index) << '\n';
    }
    // A bad index returns before the sheet is touched, though a requested list has been printed by
    // then.
    if (request.exportIndex) {
        try {
            for (const std::string& line : ExportGradient(*request.exportIndex))
                out << line << '\n';
        } catch (const std::out_of_range& e) {
            err << "wallpaper gradients: --export: " << e.what() << '\n';
            return kUsage;
        }
    }
    if (!request.sheet.empty()) {
        try {
            CheckFileWritable(request.sheet);
            const RgbaImage sheet = DrawGradientSheet();
            WritePng(request.sheet.string(), sheet.width, sheet.height, sheet.rgba);
        } catch (const std::runtime_error& e) {
            err << "wallpaper gradients: " << e.what() << '\n';
            return kFailure;
        }
    }
    return 0;
}

void AddGradientsCommand(CLI::App& app) {
    // The options write into this object during parsing, after this function has returned; the
    // copy of the pointer held by the callback keeps it alive until then.
    auto request = std::make_shared<GradientsRequest>();
    CLI::App* gradients = app.add_subcommand(
        "gradients", "Draw the trail gradient catalogue, or print one entry's export text");
    gradients->add_flag("--list", request->list,
                        "Print every gradient's number and name, one a line (the number is what "
                        "ColorGradient_key takes)");
    gradients
        ->add_option("--sheet", request->sheet,
                     "Write every gradient (0 to 40) as numbered, named swatches to this PNG")
        ->type_name("FILE.png")
        ->check(MissingParentDirectory);
    AddWholeNumberOption(
        *gradients, "--export", request->exportIndex, 0,
        static_cast<std::int32_t>(GradientCatalogue::kEntryCount - 1),
        "Print the export text of entry N as the scene manager logs it (two lines)");
    gradients->callback([request] {
        // A callback returns nothing, so a failing status travels as an exception, from which
        // CLI11 takes the exit code.
        if (const int code = RunGradientsCommand(*request, std::cout, std::cerr); code != 0)
            throw CLI::RuntimeError(code);
    });
}

} // namespace wp
