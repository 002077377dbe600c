/*
 * Turns label requests into textured triangles and draws them all in one call. The constructor
 * bakes the font at several sizes into a single texture and keeps the glyph metrics on the CPU.
 * Draw rebuilds the vertex list through AddLabel, which places each line by its MeasureWidth
 * result, and then streams the list to the GPU. Measuring and drawing share the same font choice,
 * scale and UTF-8 decoder, so lines are aligned by the width they are drawn with.
 */
#include "render/TextPass.h"

#include "render/GlTexture.h"
#include "render/GlVertexArray.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace wp {

namespace {

constexpr float kDesignSize = 13.0f; // the built-in font is drawn for 13 px
// FontFor clamps to this range and indexes fonts_ with it, so the constructor has to push exactly
// this many fonts, smallest first.
constexpr int kScales = 4;

// Maps pixels to clip space with y negated, because pixel rows count down from the top while clip
// space counts up. In an 800 by 600 target the point (400, 150) becomes (0, 0.5).
constexpr const char* kVertexShader = R"(#version 300 es
precision highp float;
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uSize;
out vec2 vUv;
out vec4 vColor;
void main() {
    vec2 ndc = aPosition / uSize * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
    vUv = aUv;
    vColor = aColor;
}
)";

// Decodes one UTF-8 code point at text[i], advancing i; malformed bytes read as U+FFFD.
unsigned NextCodePoint(std::string_view text, std::size_t& i) {
    const auto c = static_cast<unsigned char>(text[i++]);
    if (c < 0x80)
        return c;
    // The lead byte gives the number of continuation bytes to read; a continuation byte with no
    // lead, 0x80 to 0xBF, gives -1.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0)
        return 0xFFFD;
    // The mask keeps the payload bits of the lead byte. For 0xC3 0xA9, extra is 1, the mask 0x1F
    // leaves 3, and the loop yields 3 * 64 + 0x29 = 0xE9.
    unsigned cp = c & (0x3Fu >> extra);
    for (int k = 0; k < extra; ++k) {
        // i stays on the byte that broke the sequence, so the next call decodes that byte afresh
        // and a newline after a cut-off sequence still counts.
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(text[i++]) & 0x3Fu);
    }
    return cp;
}

// The font's glyph for a code point; what the font cannot index reads as U+FFFD.
const ImFontGlyph* GlyphOf(const ImFont& font, unsigned codePoint) {
    return font.FindGlyph(static_cast<ImWchar>(codePoint > 0xFFFF ? 0xFFFD : codePoint));
}

} // namespace

TextPass::TextPass()
    : atlas_(std::make_unique<ImFontAtlas>()),
      program_("labels", kVertexShader, gl::kTintedTextureFragment) {
    for (int s = 1; s <= kScales; ++s) {
        ImFontConfig config;
        config.SizePixels = kDesignSize * static_cast<float>(s);
        config.OversampleH = 1;
        config.OversampleV = 1;
        config.PixelSnapH = true;
        fonts_.push_back(atlas_->AddFontDefault(&config));
    }
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas_->GetTexDataAsRGBA32(&pixels, &w, &h);
    if (!pixels || w <= 0 || h <= 0)
        throw std::runtime_error("the built-in label font could not be built");
    texture_ = gl::CreateRgbaTexture(w, h, pixels);
    // The pixels belong to the atlas and are freed here, so this must follow the upload; the glyph
    // metrics that layout needs stay.
    atlas_->ClearTexData();

    uSize_ = program_.Uniform("uSize");
    program_.SetSampler("uTexture", 0);
    gl::BindVertexArray(
        vao_, buffer_, sizeof(Vertex),
        {{2, offsetof(Vertex, position)}, {2, offsetof(Vertex, uv)}, {4, offsetof(Vertex, color)}});
    glBindVertexArray(0);
}

// Defined here, where ImFontAtlas is a complete type, because the unique_ptr has to delete it.
TextPass::~TextPass() = default;

const ImFont* TextPass::FontFor(int fontSize, float& scale) const {
    const float size = static_cast<float>(std::max(fontSize, 1));
    // The nearest whole multiple of the design size, so common sizes draw pixel-sharp.
    const int pick = std::clamp(static_cast<int>(std::lround(size / kDesignSize)), 1, kScales);
    const ImFont* font = fonts_[static_cast<std::size_t>(pick - 1)];
    // Size 20 picks the 26 px font at scale 0.77; size 60 is clamped to the 52 px font and
    // enlarged by 1.15.
    scale = size / font->FontSize;
    return font;
}

float TextPass::MeasureWidth(std::string_view text, int fontSize) const {
    float scale = 1.0f;
    const ImFont* font = FontFor(fontSize, scale);
    float widest = 0.0f, line = 0.0f;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned cp = NextCodePoint(text, i);
        if (cp == '\n') {
            widest = std::max(widest, line);
            line = 0.0f;
            continue;
        }
        const ImFontGlyph* g = GlyphOf(*font, cp);
        if (g)
            line += g->AdvanceX * scale;
    }
    return std::max(widest, line);
}

void TextPass::AddLabel(const LabelRequest& label) {
    float scale = 1.0f;
    const ImFont* font = FontFor(label.style.fontSize, scale);
    const float lineHeight = font->FontSize * scale;
    int lines = 1;
    for (char ch : label.text)
        lines += ch == '\n' ? 1 : 0;
    const float blockHeight = lineHeight * static_cast<float>(lines);

    const TextAnchor a = label.style.alignment;
    const ScreenRect& r = label.rect;
    const bool middle = a == TextAnchor::MiddleLeft || a == TextAnchor::MiddleCenter ||
                        a == TextAnchor::MiddleRight;
    const bool lower =
        a == TextAnchor::LowerLeft || a == TextAnchor::LowerCenter || a == TextAnchor::LowerRight;
    const bool center = a == TextAnchor::UpperCenter || a == TextAnchor::MiddleCenter ||
                        a == TextAnchor::LowerCenter;
    const bool right =
        a == TextAnchor::UpperRight || a == TextAnchor::MiddleRight || a == TextAnchor::LowerRight;
    // The whole block is placed first, then each line within it. A 26 px block centred in a 40 px
    // high rectangle starts 7 px down; a block taller than its rectangle sticks out evenly at both
    // ends.
    float y = r.y;
    if (middle)
        y = r.y + 0.5f * (r.height - blockHeight);
    else if (lower)
        y = r.y + r.height - blockHeight;
    y = std::round(y);

    const RgbaF& c = label.style.textColor;
    const std::string_view text = label.text;
    std::size_t lineStart = 0;
    // Comparing with <= also visits the empty line after a final newline, in step with the line
    // count above; lineEnd + 1 then passes the end and stops the loop.
    while (lineStart <= text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        const float width = MeasureWidth(line, label.style.fontSize);
        float x = r.x;
        if (center)
            x = r.x + 0.5f * (r.width - width);
        else if (right)
            x = r.x + r.width - width;
        x = std::round(x);
        for (std::size_t i = 0; i < line.size();) {
            const unsigned cp = NextCodePoint(line, i);
            const ImFontGlyph* g = GlyphOf(*font, cp);
            if (!g)
                continue;
            if (g->Visible) {
                const float x0 = x + g->X0 * scale, x1 = x + g->X1 * scale;
                const float y0 = y + g->Y0 * scale, y1 = y + g->Y1 * scale;
                auto v = [&](float px, float py, float u, float t) {
                    vertices_.push_back({{px, py}, {u, t}, {c.r, c.g, c.b, c.a}});
                };
                v(x0, y0, g->U0, g->V0);
                v(x1, y0, g->U1, g->V0);
                v(x0, y1, g->U0, g->V1);
                v(x1, y0, g->U1, g->V0);
                v(x1, y1, g->U1, g->V1);
                v(x0, y1, g->U0, g->V1);
            }
            x += g->AdvanceX * scale;
        }
        y += lineHeight;
        lineStart = lineEnd + 1;
    }
}

void TextPass::Draw(std::span<const LabelRequest> labels, int widthPx, int heightPx) {
    vertices_.clear();
    for (const LabelRequest& l : labels)
        AddLabel(l);
    if (vertices_.empty())
        return;
    // The array buffer binding is not part of the vertex array's state, so the buffer is bound
    // explicitly before streaming.
    glBindBuffer(GL_ARRAY_BUFFER, buffer_.id());
    gl::StreamArrayBuffer<Vertex>(vertices_, bufferCapacity_, bufferCapacity_ * 2);
    program_.Use();
    glUniform2f(uSize_, static_cast<float>(widthPx), static_cast<float>(heightPx));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_.id());
    glViewport(0, 0, widthPx, heightPx);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(vao_.id());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
    glBindVertexArray(0);
}

} // namespace wp
