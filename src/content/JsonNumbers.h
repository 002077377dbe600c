// Numbers for JSON output: a float as the shortest decimal that reads back to the same
// float (0.1f prints as 0.1, not 0.10000000149011612), and non-finite values as the text
// "NaN", "Infinity" or "-Infinity", which JSON has no numbers for.
#pragma once

#include <nlohmann/json.hpp>

namespace wp {

nlohmann::ordered_json FloatToJson(float value);
nlohmann::ordered_json DoubleToJson(double value);

} // namespace wp
