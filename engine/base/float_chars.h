#pragma once
// Number text without the locale: std::from_chars / std::to_chars, also for float and double on
// standard libraries that have them only for integers (the browser's). Same results as the
// standard ones: general format on reading (no leading blank or '+', "inf", "infinity", "nan",
// "nan(...)" in any case, no hexadecimal), shortest text that reads back on writing (fixed or
// scientific, whichever is shorter, fixed on a tie), errc::result_out_of_range with the value
// untouched when a number is too large or rounds to zero, errc::value_too_large when the
// buffer is too small.

#include <charconv>
#include <concepts>
#include <system_error>

namespace engine {

template <std::integral T>
std::from_chars_result from_chars(const char* first, const char* last, T& value, int base = 10) {
    return std::from_chars(first, last, value, base);
}
std::from_chars_result from_chars(const char* first, const char* last, double& value);
std::from_chars_result from_chars(const char* first, const char* last, float& value);

template <std::integral T>
std::to_chars_result to_chars(char* first, char* last, T value) {
    return std::to_chars(first, last, value);
}
std::to_chars_result to_chars(char* first, char* last, double value);
std::to_chars_result to_chars(char* first, char* last, float value);

// The portable versions, built on strtod and printf, which the functions above use where the
// standard library has none; public so that they can be checked against the standard ones.
namespace portable {
std::from_chars_result from_chars(const char* first, const char* last, double& value);
std::from_chars_result from_chars(const char* first, const char* last, float& value);
std::to_chars_result to_chars(char* first, char* last, double value);
std::to_chars_result to_chars(char* first, char* last, float value);
}  // namespace portable

}  // namespace engine
