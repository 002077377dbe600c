#include "content/JsonNumbers.h"

#include "platform/engine/FloatChars.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace wp {

namespace {

nlohmann::ordered_json NonFinite(double value) {
    if (std::isnan(value))
        return "NaN";
    return value > 0 ? "Infinity" : "-Infinity";
}

} // namespace

nlohmann::ordered_json FloatToJson(float value) {
    if (!std::isfinite(value))
        return NonFinite(value);
    // The shortest float text, read back as the double nearest to it, is printed by the
    // JSON writer (shortest double) as that same text.
    char buf[32];
    const auto result = FloatToChars(buf, buf + sizeof buf - 1, value);
    *result.ptr = '\0';
    return std::strtod(buf, nullptr);
}

nlohmann::ordered_json DoubleToJson(double value) {
    if (!std::isfinite(value))
        return NonFinite(value);
    return value;
}

} // namespace wp
