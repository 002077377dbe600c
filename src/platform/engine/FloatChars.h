// Floating-point text without locale: std::to_chars and std::from_chars where the standard
// library has them for floats, and an implementation of the same results (shortest digits
// that read back, the same forms) where it does not, as in the browser build.
#pragma once

#include <charconv>

namespace wp {

// Like std::to_chars(first, last, value): the shortest text that reads back to value, fixed
// or scientific, whichever is shorter (fixed on a tie).
std::to_chars_result FloatToChars(char* first, char* last, float value);
// Like std::to_chars(first, last, value, format): the shortest digits in that form
// (scientific or fixed).
std::to_chars_result FloatToChars(char* first, char* last, float value, std::chars_format format);
// Like std::to_chars(first, last, value, format, precision): printf's %.*e or %.*f.
std::to_chars_result FloatToChars(char* first, char* last, double value, std::chars_format format,
                                  int precision);
// Like std::from_chars(first, last, value): general form, no leading '+' or spaces, "inf",
// "infinity" and "nan" in any case; out of range leaves value as it was.
std::from_chars_result FloatFromChars(const char* first, const char* last, float& value);
std::from_chars_result FloatFromChars(const char* first, const char* last, double& value);

// The implementation for standard libraries without them, in every build so that tests
// compare it with the standard library's where there is one.
namespace portable {
std::to_chars_result FloatToChars(char* first, char* last, float value);
std::to_chars_result FloatToChars(char* first, char* last, float value, std::chars_format format);
std::to_chars_result FloatToChars(char* first, char* last, double value, std::chars_format format,
                                  int precision);
std::from_chars_result FloatFromChars(const char* first, const char* last, float& value);
std::from_chars_result FloatFromChars(const char* first, const char* last, double& value);
} // namespace portable

} // namespace wp
