/*
 * Converts between number text and float or double on top of the C library's strtod, strtof and
 * snprintf, with std::from_chars and std::to_chars taking over wherever the standard library has
 * them for these types. Reading first scans the grammar by hand to find where the number ends,
 * then gives only that piece to the C parser. Writing searches for the shortest digits that parse
 * back, lays them out in fixed and scientific form and copies the shorter one into the caller's
 * buffer. The C calls follow the process locale's decimal point, so both directions have to allow
 * for it.
 */
#include "engine/base/float_chars.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace engine {

namespace {

// Compares against ASCII directly, so the locale has no say in what counts as a digit.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when [p, last) starts with `word` (lower case), ignoring case.
bool starts_with_word(const char* p, const char* last, const char* word) {
    const std::size_t n = std::strlen(word);
    // The length check comes first because the range need not end in a null.
    if (static_cast<std::size_t>(last - p) < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (lower(p[i]) != word[i]) return false;
    }
    return true;
}

// strtod and strtof read the locale's decimal point; the text always has '.'.
std::string for_locale(std::string text) {
    const char* point = std::localeconv()->decimal_point;
    if (point == nullptr || std::strcmp(point, ".") == 0) return text;
    const auto at = text.find('.');
    // The locale's point may be longer than one byte, so this replaces a substring and not a
    // single character.
    if (at != std::string::npos) text.replace(at, 1, point);
    return text;
}

// The unused pointer only selects the overload. Floats go through strtof because rounding to
// double first and then to float can give a different last bit.
double parse_c(const std::string& s, double*) { return std::strtod(s.c_str(), nullptr); }
float parse_c(const std::string& s, float*) { return std::strtof(s.c_str(), nullptr); }

// On success the returned pointer is just past the number. When no number is found it is `first`,
// even if a minus sign was already skipped.
template <typename T>
std::from_chars_result parse(const char* first, const char* last, T& value) {
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (negative) ++p;
    if (starts_with_word(p, last, "inf")) {
        // The longer word is tried so that "infinity" is consumed whole; "infinit" still reads as
        // "inf" and leaves "init" unread.
        p += starts_with_word(p, last, "infinity") ? 8 : 3;
        value = negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        return {p, std::errc()};
    }
    if (starts_with_word(p, last, "nan")) {
        p += 3;
        // "nan(chars)" when the brackets close; else just "nan".
        if (p != last && *p == '(') {
            const char* q = p + 1;
            while (q != last && (is_digit(*q) || (lower(*q) >= 'a' && lower(*q) <= 'z') || *q == '_')) {
                ++q;
            }
            if (q != last && *q == ')') p = q + 1;
        }
        // A NaN's sign can't be set by comparison or arithmetic reliably, so copysign carries the
        // minus over.
        value = std::copysign(std::numeric_limits<T>::quiet_NaN(), negative ? T(-1) : T(1));
        return {p, std::errc()};
    }
    bool nonzero = false;
    std::size_t digits = 0;
    while (p != last && is_digit(*p)) {
        nonzero = nonzero || *p != '0';
        ++digits;
        ++p;
    }
    if (p != last && *p == '.') {
        ++p;
        while (p != last && is_digit(*p)) {
            nonzero = nonzero || *p != '0';
            ++digits;
            ++p;
        }
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, while "." and "-" fail
    // here.
    if (digits == 0) return {first, std::errc::invalid_argument};
    if (p != last && (*p == 'e' || *p == 'E')) {
        // The exponent is taken only if it has a digit. In "1e+" the number is "1" and the pointer
        // stays at the "e".
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        if (q != last && is_digit(*q)) {
            while (q != last && is_digit(*q)) ++q;
            p = q;
        }
    }
    // The copy adds the terminating null strtod needs and keeps it from reading on: for "0x10" the
    // scan stops after "0", so no hexadecimal gets through.
    const std::string text = for_locale(std::string(first, p));
    errno = 0;
    const T parsed = parse_c(text, static_cast<T*>(nullptr));
    // Spelled-out infinities have already returned, so an infinite result here means the number
    // was too large. Subnormal results are neither infinite nor zero and are accepted.
    const bool overflow = std::isinf(parsed);
    const bool underflow = parsed == 0 && nonzero;
    if (overflow || underflow) return {p, std::errc::result_out_of_range};
    value = parsed;
    return {p, std::errc()};
}

// Copies all of the text or none of it, and adds no terminating null.
std::to_chars_result put(char* first, char* last, const std::string& text) {
    if (static_cast<std::size_t>(last - first) < text.size()) {
        return {last, std::errc::value_too_large};
    }
    std::memcpy(first, text.data(), text.size());
    return {first + text.size(), std::errc()};
}

template <typename T>
std::to_chars_result write(char* first, char* last, T value) {
    // signbit also sees the minus on -0 and on NaN, which a comparison with zero would miss.
    const bool negative = std::signbit(value);
    const std::string sign = negative ? "-" : "";
    if (std::isnan(value)) return put(first, last, sign + "nan");
    if (std::isinf(value)) return put(first, last, sign + "inf");
    if (value == 0) return put(first, last, sign + "0");

    // The fewest significant digits that read back to the same value: printf rounds correctly,
    // so the first precision whose text reads back is the shortest.
    constexpr int kMaxDigits = std::numeric_limits<T>::max_digits10;
    char buf[64];
    for (int precision = 1; precision <= kMaxDigits; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*e", precision - 1, static_cast<double>(value));
        // snprintf and strtod use the same locale, so the text needs no conversion before it is
        // read back.
        if (parse_c(buf, static_cast<T*>(nullptr)) == value) break;
    }
    std::string digits;
    const char* p = buf;
    for (; *p != 'e'; ++p) {
        // Taking only digits drops the sign and whatever decimal point the locale printed. The
        // last digit is nonzero, or a lower precision would have matched already.
        if (is_digit(*p)) digits += *p;
    }
    const int exponent = std::atoi(p + 1);
    const int n = static_cast<int>(digits.size());

    std::string scientific = sign + digits[0];
    if (n > 1) scientific += "." + digits.substr(1);
    char exp_text[16];
    // At least two exponent digits, as printf writes them: 5 gives "e+05", -300 gives "e-300".
    std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    scientific += exp_text;

    std::string fixed;
    // The value is digits[0].digits[1...] times ten to the exponent, so no digit falls behind the
    // point once the exponent reaches n - 1.
    if (exponent >= n - 1) {
        // A whole number: its exact digits, as printf writes them.
        char whole[400];
        std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(value));
        fixed = whole;
    } else if (exponent >= 0) {
        // For 12.5 the digits are "125" and the exponent is 1, so two digits go before the point.
        fixed = sign + digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
    } else {
        // For 0.001 the digits are "1" and the exponent is -3, which puts two zeros after the
        // point.
        fixed = sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    // 100000 becomes "1e+05", five characters against six; 0.001 ties with "1e-03" and stays
    // fixed.
    return put(first, last, fixed.size() <= scientific.size() ? fixed : scientific);
}

}  // namespace

namespace portable {
std::from_chars_result from_chars(const char* first, const char* last, double& value) {
    return parse(first, last, value);
}
std::from_chars_result from_chars(const char* first, const char* last, float& value) {
    return parse(first, last, value);
}
std::to_chars_result to_chars(char* first, char* last, double value) {
    return write(first, last, value);
}
std::to_chars_result to_chars(char* first, char* last, float value) {
    return write(first, last, value);
}
}  // namespace portable

#if defined(__cpp_lib_to_chars)
// The library defines this macro when its conversions cover floating point as well as integers.
std::from_chars_result from_chars(const char* first, const char* last, double& value) {
    return std::from_chars(first, last, value);
}
std::from_chars_result from_chars(const char* first, const char* last, float& value) {
    return std::from_chars(first, last, value);
}
std::to_chars_result to_chars(char* first, char* last, double value) {
    return std::to_chars(first, last, value);
}
std::to_chars_result to_chars(char* first, char* last, float value) {
    return std::to_chars(first, last, value);
}
#else
// Same signatures as the other branch, so callers don't depend on which one was built.
std::from_chars_result from_chars(const char* first, const char* last, double& value) {
    return portable::from_chars(first, last, value);
}
std::from_chars_result from_chars(const char* first, const char* last, float& value) {
    return portable::from_chars(first, last, value);
}
std::to_chars_result to_chars(char* first, char* last, double value) {
    return portable::to_chars(first, last, value);
}
std::to_chars_result to_chars(char* first, char* last, float value) {
    return portable::to_chars(first, last, value);
}
#endif

}  // namespace engine
