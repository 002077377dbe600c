// An 8-bit RGBA picture for the asset tools, written to PNG through libpng.
// Tool-only: the wallpaper itself never links this.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace wp::tools {

class Image {
public:
    Image(int width, int height); // every pixel starts as transparent black

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Channels are clamped to 0..1 and rounded to the nearest byte.
    void Set(int x, int y, float r, float g, float b, float a);
    void Fill(float r, float g, float b, float a);

    // Draws a decimal number with a 3x5 pixel font, each font pixel scale x scale; clipped.
    void DrawNumber(int x, int y, int number, int scale, float r, float g, float b);

    // Writes 8-bit RGBA without time or text chunks, so equal pictures give equal files.
    // Throws std::runtime_error naming the path when the file cannot be written.
    void WritePng(const std::filesystem::path& path) const;

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> rgba_;
};

} // namespace wp::tools
