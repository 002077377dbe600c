// preview-shapes: reads spline files back the way the scene will and draws them all into one
// PNG grid, in index order, so every shape can be checked by eye. It also checks each file:
// the format, z = 0, and for shapes that the curve stays inside [-0.5, 0.5].
//
// Marks: green dot = first point (t = 0), yellow dot = the direction of travel, red dot = the
// last point of an open spline, blue dots = control points, grey square = [-0.5, 0.5].
#include "Image.h"

#include <nlohmann/json.hpp>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace wp::tools {
namespace {

using glm::dvec2;

// Both handles are offsets from position, not absolute points; Evaluate adds them.
struct ControlPoint {
    dvec2 position;
    dvec2 handleIn;
    dvec2 handleOut;
};

// After Read there are at least two points. The file path is kept because the index at the start
// of its name is drawn as the cell's label; loop means that the last point also connects back to
// the first.
struct Spline {
    std::filesystem::path file;
    std::string name;
    bool loop = false;
    std::vector<ControlPoint> points;
};

// Returns x and y once z is known to be zero. A value that is not an object takes the same error
// path as a missing key, since find then returns end(); where puts the file and point number in
// front of the message.
dvec2 ReadVector(const nlohmann::json& value, std::string_view key, const std::string& where) {
    const auto it = value.find(key);
    if (it == value.end() || !it->is_array() || it->size() != 3 ||
        !std::all_of(it->begin(), it->end(), [](const auto& v) { return v.is_number(); })) {
        throw std::runtime_error(where + ": \"" + std::string(key) + "\" must be [x, y, z]");
    }
    if ((*it)[2].get<double>() != 0.0) {
        throw std::runtime_error(where + ": \"" + std::string(key) + "\" has z != 0");
    }
    return {(*it)[0].get<double>(), (*it)[1].get<double>()};
}

Spline Read(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error("cannot open " + file.string());
    }
    const nlohmann::json root = nlohmann::json::parse(in); // throws with the byte position
    const std::string where = file.string();
    // The order within each pair matters: operator[] on a const object needs the key to exist, so
    // contains comes first, and the type checks keep the get calls below from throwing less
    // helpful errors.
    if (!root.is_object() || !root.contains("name") || !root["name"].is_string() ||
        !root.contains("loop") || !root["loop"].is_boolean() || !root.contains("points") ||
        !root["points"].is_array()) {
        throw std::runtime_error(where + ": needs \"name\" (string), \"loop\" (bool), \"points\"");
    }
    Spline spline{file, root["name"].get<std::string>(), root["loop"].get<bool>(), {}};
    for (std::size_t i = 0; i < root["points"].size(); ++i) {
        const auto& point = root["points"][i];
        const std::string at = where + ": point " + std::to_string(i);
        spline.points.push_back({ReadVector(point, "position", at),
                                 ReadVector(point, "handleIn", at),
                                 ReadVector(point, "handleOut", at)});
    }
    // Sample depends on this: an open spline with no points would wrap the unsigned n - 1, and one
    // with a single point would have no segment to draw.
    if (spline.points.size() < 2) {
        throw std::runtime_error(where + ": needs at least two points");
    }
    return spline;
}

// Cubic Bezier from a to b for t in 0..1, using the handle that leaves a and the one that enters
// b. At t = 0.5 the four weights are 1/8, 3/8, 3/8 and 1/8.
dvec2 Evaluate(const ControlPoint& a, const ControlPoint& b, double t) {
    const dvec2 p1 = a.position + a.handleOut;
    const dvec2 p2 = b.position + b.handleIn;
    const double s = 1.0 - t;
    return s * s * s * a.position + 3.0 * s * s * t * p1 + 3.0 * s * t * t * p2 +
           t * t * t * b.position;
}

// Each segment is sampled at t = k / perSegment and stops short of t = 1, because that point is
// the next segment's t = 0. The end point is added once after the loop, so a loop of 4 points at
// 300 per segment gives 1201 samples and an open spline of 4 points gives 901.
std::vector<dvec2> Sample(const Spline& spline, int perSegment) {
    std::vector<dvec2> samples;
    const std::size_t n = spline.points.size();
    const std::size_t segments = spline.loop ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        for (int k = 0; k < perSegment; ++k) {
            // The modulo matters for a loop, whose last segment runs from the last point to point
            // 0.
            samples.push_back(Evaluate(spline.points[i], spline.points[(i + 1) % n],
                                       static_cast<double>(k) / perSegment));
        }
    }
    samples.push_back(spline.loop ? spline.points[0].position : spline.points.back().position);
    return samples;
}

// Collects light as three doubles per pixel, starting from black; ToImage adds the background and
// converts to bytes.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height), rgb_(width * height * 3, 0.0) {}

    // A soft round dot; overlapping dots keep the brighter value so the line stays even.
    void Dot(dvec2 centre, double radius, double r, double g, double b) {
        // The soft edge reaches half a pixel past the radius and pixel centres sit at + 0.5, so
        // the box is one pixel wider on each side.
        for (int y = static_cast<int>(centre.y - radius - 1); y <= centre.y + radius + 1; ++y) {
            for (int x = static_cast<int>(centre.x - radius - 1); x <= centre.x + radius + 1; ++x) {
                if (x < 0 || y < 0 || x >= width_ || y >= height_) {
                    continue;
                }
                const double d = glm::length(dvec2(x + 0.5, y + 0.5) - centre);
                // Coverage falls from 1 to 0 over one pixel around the radius: for 2.2 it is full
                // up to a distance of 1.7 and gone at 2.7.
                const double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0);
                double* p = &rgb_[(static_cast<std::size_t>(y) * width_ + x) * 3];
                // The maximum is taken per channel, so drawing order does not matter. A coloured
                // mark on the near-white curve shows around the line rather than over it, which is
                // why marks need a larger radius than the curve's 1.2.
                p[0] = std::max(p[0], r * cover);
                p[1] = std::max(p[1], g * cover);
                p[2] = std::max(p[2], b * cover);
            }
        }
    }

    // The background is added to the light, not blended, so a full channel goes above 1 and relies
    // on the clamp in Image::Set.
    Image ToImage() const {
        Image image(width_, height_);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const double* p = &rgb_[(static_cast<std::size_t>(y) * width_ + x) * 3];
                image.Set(x, y, static_cast<float>(0.03 + p[0]), static_cast<float>(0.03 + p[1]),
                          static_cast<float>(0.05 + p[2]), 1.0f);
            }
        }
        return image;
    }

private:
    int width_;
    int height_;
    std::vector<double> rgb_;
};

// Directory iteration has no set order, hence the sort. The check for a leading digit is also what
// lets stoi parse the name here and again in Run, where 10-name.json gives 10.
std::vector<std::filesystem::path> SplineFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] < '0' || name[0] > '9') {
            throw std::runtime_error(entry.path().string() + ": name must start with its index");
        }
        files.push_back(entry.path());
    }
    // By the index before the first dash, so 10 comes after 9.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return std::stoi(a.filename().string()) < std::stoi(b.filename().string());
    });
    return files;
}

// Returns 2 for wrong usage, 1 when a shape leaves the square and 0 otherwise; unreadable or
// malformed files leave as exceptions. Folders keep their command-line order, and index order
// applies within each one.
int Run(int argc, char** argv) {
    std::filesystem::path out;
    std::vector<std::filesystem::path> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A trailing --out without a value falls through and counts as a folder; if no earlier
        // --out was given, out stays empty and the usage text appears.
        if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else {
            folders.emplace_back(arg);
        }
    }
    if (out.empty() || folders.empty()) {
        std::fprintf(stderr, "usage: preview-shapes --out <png> <folder with *.json>...\n"
                             "checks every spline file and draws them in index order\n");
        return 2;
    }
    std::vector<Spline> splines;
    // Runs parallel to splines, so both must be extended together.
    std::vector<bool> isShape;
    for (const auto& folder : folders) {
        for (const auto& file : SplineFiles(folder)) {
            splines.push_back(Read(file));
            // Appending an empty component gives the path a trailing slash that parent_path then
            // removes, so shapes and shapes/ both match. Splines from other folders may leave the
            // square without counting as failures.
            isShape.push_back((folder / "").parent_path().filename() == "shapes");
        }
    }
    constexpr int kCell = 300;
    constexpr int kColumns = 4;
    // Rounds up: 5 splines give 8 / 4 = 2 rows. With no splines this is 0, and the Image
    // constructor in ToImage throws on the zero height.
    const int rows = static_cast<int>(splines.size() + kColumns - 1) / kColumns;
    Canvas canvas(kCell * kColumns, kCell * rows);
    int failures = 0;
    for (std::size_t i = 0; i < splines.size(); ++i) {
        const Spline& spline = splines[i];
        // The centre of the cell: spline 5 is in column 1, row 1, so its origin is (450, 450).
        const dvec2 origin(static_cast<double>(i % kColumns) * kCell + kCell / 2.0,
                           static_cast<double>(i / kColumns) * kCell + kCell / 2.0);
        const auto toPixel = [&origin](dvec2 p) {
            // One unit is 300 / 1.25 = 240 pixels, which leaves a 30 pixel margin around the
            // square. Points beyond 0.625 from the centre land in a neighbouring cell or off the
            // canvas.
            return origin + dvec2(p.x, -p.y) * (kCell / 1.25); // y up on screen
        };
        // 400 steps along a 240 pixel edge place the dots 0.6 pixels apart, close enough to join
        // into a line.
        for (int k = 0; k <= 400; ++k) {
            const double s = k / 400.0 - 0.5;
            for (const dvec2 edge :
                 {dvec2(s, -0.5), dvec2(s, 0.5), dvec2(-0.5, s), dvec2(0.5, s)}) {
                canvas.Dot(toPixel(edge), 0.5, 0.12, 0.12, 0.14);
            }
        }
        const std::vector<dvec2> samples = Sample(spline, 300);
        // Starting with the bounds reversed lets the first sample set both. They follow the
        // sampled curve, so a handle may reach outside the square as long as the curve does not.
        dvec2 low(1e30);
        dvec2 high(-1e30);
        for (const dvec2 p : samples) {
            low = glm::min(low, p);
            high = glm::max(high, p);
            canvas.Dot(toPixel(p), 1.2, 0.95, 0.95, 1.0);
        }
        for (const ControlPoint& point : spline.points) {
            canvas.Dot(toPixel(point.position), 2.2, 0.2, 0.45, 1.0);
        }
        canvas.Dot(toPixel(samples.front()), 4.5, 0.1, 1.0, 0.2);
        // One fortieth of the way through the samples: a loop of 4 points has 1201, so this is
        // sample 30, at t = 0.1 of the first segment.
        canvas.Dot(toPixel(samples[samples.size() / 40]), 3.5, 1.0, 0.9, 0.1);
        if (!spline.loop) {
            canvas.Dot(toPixel(samples.back()), 4.5, 1.0, 0.2, 0.1);
        }
        // Negating the lower bounds lets one maximum test all four sides. The slack of 1e-4
        // accepts a coordinate such as 0.50005.
        const bool inside = std::max({-low.x, -low.y, high.x, high.y}) <= 0.5 + 1e-4;
        std::printf("%-40s %-16s %2zu points %-5s x %.4f..%.4f  y %.4f..%.4f%s\n",
                    spline.file.c_str(), spline.name.c_str(), spline.points.size(),
                    spline.loop ? "loop" : "open", low.x, high.x, low.y, high.y,
                    inside ? "" : "  OUTSIDE [-0.5, 0.5]");
        if (isShape[i] && !inside) {
            ++failures;
        }
    }
    // Labels come after the conversion because DrawNumber belongs to Image, and its pixels replace
    // what is below them instead of mixing with it.
    Image image = canvas.ToImage();
    for (std::size_t i = 0; i < splines.size(); ++i) {
        image.DrawNumber(static_cast<int>(i % kColumns) * kCell + 8,
                         static_cast<int>(i / kColumns) * kCell + 8,
                         std::stoi(splines[i].file.filename().string()), 3, 0.8f, 0.8f, 0.8f);
    }
    // Written before the failure count is checked, so a shape that leaves the square can still be
    // looked at in the picture.
    image.WritePng(out);
    if (failures > 0) {
        std::fprintf(stderr, "preview-shapes: %d shape(s) leave [-0.5, 0.5]\n", failures);
        return 1;
    }
    return 0;
}

} // namespace
} // namespace wp::tools

// Exceptions from reading, parsing or writing end here as one line on stderr and exit code 1, the
// same code as for a failed shape check.
int main(int argc, char** argv) {
    try {
        return wp::tools::Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "preview-shapes: %s\n", e.what());
        return 1;
    }
}
