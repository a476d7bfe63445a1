/*
 * Text is converted here between UTF-8 and the UTF-16 units that JNI strings use, with a pair of
 * pure converters and two JNI wrappers around them. Malformed input does not fail a conversion:
 * the broken part becomes U+FFFD and decoding goes on after it. Lengths are carried explicitly
 * both ways, so embedded NULs survive.
 */
#include "host/android/jni_strings.h"

namespace host_android {

namespace {

constexpr jchar kReplacement = 0xFFFD;

// The lead byte takes the top bits and each later byte six more. U+2713 gives 0xE0 | 2, 0x80 |
// 0x1C and 0x80 | 0x13, that is E2 9C 93. Callers replace lone surrogates first, as they would be
// encoded here like other values.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::vector<jchar> utf8_to_utf16(std::string_view utf8) {
    std::vector<jchar> out;
    // Enough for any input: one to three bytes give one unit, four bytes give two, and a bad byte
    // gives one.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t cp = 0;
        // The allowed range of the second byte rules out overlong forms, surrogates and code
        // points above U+10FFFF, so a sequence that passes is well formed.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            // Stray continuation bytes, C0, C1 and F5 to FF cannot start a sequence, so each is
            // replaced on its own.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t taken = 1;
        while (taken < length && i + taken < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + taken]);
            const unsigned char lo = taken == 1 ? low : 0x80;
            const unsigned char hi = taken == 1 ? high : 0xBF;
            if (next < lo || next > hi) break;
            cp = (cp << 6) | (next & 0x3F);
            ++taken;
        }
        // The byte that broke the sequence is not consumed and is read again as a lead. So E2 9C
        // followed by "A" gives U+FFFD and then "A".
        i += taken;
        if (taken < length) {
            out.push_back(kReplacement);
        } else if (cp >= 0x10000) {
            // U+1F388 leaves 0xF388 here, whose upper bits 0x3C and lower ten bits 0x388 give the
            // pair D83C DF88.
            cp -= 0x10000;
            out.push_back(static_cast<jchar>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<jchar>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<jchar>(cp));
        }
    }
    return out;
}

std::string utf16_to_utf8(const jchar* units, std::size_t count) {
    std::string out;
    // A lower bound only: a unit can need up to three bytes, so the string may still grow.
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            // The low half was used up with the high one, and without this step it would be
            // replaced as unpaired.
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            append_utf8(out, kReplacement);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

jstring new_java_string(JNIEnv* env, std::string_view utf8) {
    // data() of an empty vector may be null, so an empty text passes this address with length 0.
    static const jchar kEmpty = 0;
    const std::vector<jchar> units = utf8_to_utf16(utf8);
    return env->NewString(units.empty() ? &kEmpty : units.data(), static_cast<jsize>(units.size()));
}

std::optional<std::string> java_string_to_utf8(JNIEnv* env, jstring text) {
    if (text == nullptr) return std::string();
    // The characters from GetStringChars need not be NUL-terminated, so the length is asked for
    // separately.
    const jsize length = env->GetStringLength(text);
    const jchar* units = env->GetStringChars(text, nullptr);
    if (units == nullptr) return std::nullopt;
    std::string out = utf16_to_utf8(units, static_cast<std::size_t>(length));
    env->ReleaseStringChars(text, units);
    return out;
}

}  // namespace host_android
