#include "interaction/Fps.h"

#include "platform/engine/Engine.h"
#include "platform/engine/FieldVisitor.h"

#include <cmath>
#include <cstdio>
#include <locale>

namespace wp {

namespace {

// Appends value with `decimals` decimal places the way the readout's numeric formats
// print a float: the value is first taken to 7 significant digits, and those digits are
// then rounded half away from zero (16.25 -> "16.3", 59.5 -> "60"). Writes no more than
// 64 characters and allocates nothing.
void AppendFixed(float value, int decimals, char separator, std::string& out) {
    if (std::isnan(value)) {
        out.append("NaN");
        return;
    }
    if (std::isinf(value)) {
        out.append(value > 0 ? "Infinity" : "-Infinity");
        return;
    }
    char sci[32];
    std::snprintf(sci, sizeof sci, "%.6e", static_cast<double>(value)); // -d.dddddde+XX
    const char* c = sci;
    const bool negative = *c == '-';
    if (negative)
        ++c;
    int digits[9] = {};
    int count = 0;
    for (; *c && *c != 'e'; ++c) {
        if (*c >= '0' && *c <= '9')
            digits[count++] = *c - '0';
    }
    int exponent = 0;
    if (*c == 'e') {
        ++c;
        const bool expNegative = *c == '-';
        if (*c == '-' || *c == '+')
            ++c;
        for (; *c >= '0' && *c <= '9'; ++c)
            exponent = exponent * 10 + (*c - '0');
        if (expNegative)
            exponent = -exponent;
    }
    // value = 0.d0 d1 ... d6 x 10^point
    int point = exponent + 1;
    const int keep = point + decimals;
    if (keep < 0) {
        count = 0;
    } else if (keep < count) {
        const bool up = digits[keep] >= 5;
        count = keep;
        if (up) {
            int i = count - 1;
            while (i >= 0 && digits[i] == 9) {
                digits[i] = 0;
                --i;
            }
            if (i >= 0) {
                ++digits[i];
            } else {
                // Carried out of the first digit (or nothing kept): one more leading digit.
                for (int j = count; j > 0; --j)
                    digits[j] = digits[j - 1];
                digits[0] = 1;
                ++count;
                ++point;
            }
        }
    }
    bool nonZero = false;
    for (int i = 0; i < count; ++i)
        nonZero = nonZero || digits[i] != 0;
    if (negative && nonZero)
        out.push_back('-');
    auto digitAt = [&](int i) {
        return i >= 0 && i < count ? static_cast<char>('0' + digits[i]) : '0';
    };
    if (point <= 0) {
        out.push_back('0');
    } else {
        for (int i = 0; i < point; ++i)
            out.push_back(digitAt(i));
    }
    if (decimals > 0) {
        out.push_back(separator);
        for (int j = 0; j < decimals; ++j)
            out.push_back(digitAt(point + j));
    }
}

} // namespace

void Fps::FormatReadout(float deltaSeconds, std::string& out) {
    const char separator = std::use_facet<std::numpunct<char>>(std::locale()).decimal_point();
    out.clear();
    AppendFixed(deltaSeconds * 1000.0f, 1, separator, out);
    out.append(" ms (");
    AppendFixed(1.0f / deltaSeconds, 0, separator, out);
    out.append(" fps)");
}

void Fps::OnStart() {
    if (fpsbool)
        engine().SetTargetFrameRate(fps);
}

void Fps::OnUpdate() {
    Engine& e = engine();
    // Takes a tenth of each new frame time.
    deltaTime += (e.time().deltaTime() - deltaTime) * 0.1f;
    if (fpsbool)
        e.SetTargetFrameRate(fps);
}

void Fps::OnGui() {
    Engine& e = engine();
    const int w = e.screen().width;
    const int h = e.screen().height;
    const int s = (h * 2) / 100;
    FormatReadout(deltaTime, text_);
    e.gui().Label(ScreenRect{0.0f, 0.0f, static_cast<float>(w), static_cast<float>(s)}, text_,
                  TextStyle{TextAnchor::UpperLeft, s, RgbaF{0.5f, 0.5f, 0.5f, 1.0f}});
}

void Fps::VisitFields(FieldVisitor& v) {
    v.Visit("gyro", gyro);
    v.Visit("deltaTime", deltaTime);
    v.Visit("fps", fps);
    v.Visit("fpsbool", fpsbool);
}

} // namespace wp
