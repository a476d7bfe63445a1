/*
 * Turns a SessionReport into JSON text and answers questions about a scene's top layer.
 * report_json appends section after section to one string; text goes through json_string and
 * floats through float_text, so escaping and non-finite numbers are each dealt with in one place.
 * The scene functions start from top_layer, the scene's first child, and work from its dynamic
 * type: the class name, the level number and the physics hash come from there. No call leaves
 * anything behind for the next.
 */
#include "host/desktop/report.h"

#include <cxxabi.h>

#include <box2d/box2d.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <variant>

#include "engine/base/float_chars.h"
#include "game/levels/level_frame.h"
#include "game/levels/physics_level.h"

namespace autoplay {

namespace {

// JSON cannot spell NaN or infinity, so they become null, as does a value that the conversion
// reports it could not write.
std::string float_text(float v) {
    if (!std::isfinite(v)) return "null";
    char buf[32];
    auto [ptr, ec] = engine::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, ptr) : "null";
}

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    // Plain char may be signed; without the cast a byte from 0x80 up could compare as negative and
    // miss every range below.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) return 1;
    // The lead byte gives the length and the top bits of the code point. C0 and C1 could only
    // begin overlong forms and F5 and up would pass U+10FFFF, so they are refused with the stray
    // continuation bytes. E2 82 AC runs cp through 0x2 and 0x82 to 0x20AC, length 3.
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    // A sequence cut off by the end of the text is invalid; testing this first keeps the loop from
    // reading past the view.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return n;
}

// An alternative other than bool, int or float goes to json_string, so it has to convert to
// std::string_view or the build fails.
std::string setting_value_json(const engine::SettingValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
            else if constexpr (std::is_same_v<T, int>) return std::to_string(v);
            else if constexpr (std::is_same_v<T, float>) return float_text(v);
            else return json_string(v);
        },
        value);
}

// Written as a string because many JSON readers hold numbers as doubles, which are exact only up
// to 2^53. Zero padding keeps it at 16 digits: 0x1f becomes "000000000000001f".
std::string fingerprint_json(const std::optional<std::uint64_t>& fingerprint) {
    if (!fingerprint) return "null";
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(*fingerprint));
    return json_string(buf);
}

// The pointer is borrowed from the scene and is null when the scene has no children.
const engine::Node* top_layer(const engine::Scene& scene) {
    return scene.children().empty() ? nullptr : scene.children().front().get();
}

}  // namespace

std::string json_string(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else if (c >= 0x80) {
            const std::size_t n = utf8_length(text, i);
            if (n == 0) {
                out += "\\ufffd";
                ++i;
                continue;
            }
            out.append(text.substr(i, n));
            i += n;
            continue;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    out += '"';
    return out;
}

std::string report_json(const SessionReport& r) {
    std::string out = "{\n  \"steps\": " + std::to_string(r.steps) + ",\n  \"scenes\": [";
    // The comma goes before each entry but the first, so no list ends in a trailing comma.
    const auto separator = [&](bool first) { out += first ? "\n    " : ",\n    "; };
    for (std::size_t i = 0; i < r.scenes.size(); ++i) {
        const SceneEntry& s = r.scenes[i];
        separator(i == 0);
        out += "{\"step\": " + std::to_string(s.step) + ", \"scene\": " + json_string(s.scene) +
               ", \"level\": " + std::to_string(s.level) + "}";
    }
    // An empty list closes on its own line as "[]"; a filled one closes on a fresh, indented line.
    out += r.scenes.empty() ? "],\n  \"results\": [" : "\n  ],\n  \"results\": [";
    for (std::size_t i = 0; i < r.results.size(); ++i) {
        const ResultEntry& e = r.results[i];
        separator(i == 0);
        out += "{\"step\": " + std::to_string(e.step) + ", \"level\": " + std::to_string(e.level) +
               ", \"success\": " + (e.success ? "true" : "false");
        // A result without a physics world leaves the key out, while the closing "physics" of the
        // report prints null.
        if (e.physics) out += ", \"physics\": " + fingerprint_json(e.physics);
        out += "}";
    }
    out += r.results.empty() ? "],\n  \"store\": {" : "\n  ],\n  \"store\": {";
    for (std::size_t i = 0; i < r.store.size(); ++i) {
        const engine::SettingEntry& e = r.store[i];
        separator(i == 0);
        out += json_string(e.key) + ": {\"type\": " +
               json_string(engine::setting_type_name(e.type())) +
               ", \"value\": " + setting_value_json(e.value) + "}";
    }
    out += r.store.empty() ? "},\n  \"sounds\": [" : "\n  },\n  \"sounds\": [";
    for (std::size_t i = 0; i < r.sounds.size(); ++i) {
        const SoundEntry& s = r.sounds[i];
        separator(i == 0);
        out += "{\"step\": " + std::to_string(s.step) + ", \"file\": " + json_string(s.file) +
               ", \"kind\": " + json_string(s.kind) + "}";
    }
    out += r.sounds.empty() ? "],\n" : "\n  ],\n";
    out += "  \"volumes\": {\"music\": " + float_text(r.music_volume) +
           ", \"effects\": " + float_text(r.effects_volume) + "},\n";
    out += "  \"physics\": " + fingerprint_json(r.physics);
    // The physics line above ends without a comma, so this optional block brings its own.
    if (const auto& o = r.outcome) {
        out += ",\n  \"outcome\": {\"level\": " + std::to_string(o->level) +
               ", \"result\": " + json_string(o->result) +
               ", \"before_hand_over\": " + (o->before_hand_over ? "true" : "false") +
               ", \"hand_over_step\": " +
               (o->hand_over_step ? std::to_string(*o->hand_over_step) : "null") +
               ", \"step\": " + std::to_string(o->step) + "}";
    }
    out += "\n}\n";
    return out;
}

std::string scene_class_name(const engine::Scene& scene) {
    const engine::Node* layer = top_layer(scene);
    if (!layer) return "Scene";
    // typeid on the dereferenced pointer gives the class of the actual object, not engine::Node.
    const char* mangled = typeid(*layer).name();
    int status = 0;
    // __cxa_demangle returns memory from malloc, hence std::free as the deleter. If it fails, the
    // mangled name is returned instead.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

std::optional<std::uint64_t> physics_fingerprint(const engine::Scene& scene) {
    // dynamic_cast of a null pointer gives null, so a scene without layers takes the same way out
    // as one without physics.
    const auto* level = dynamic_cast<const PhysicsLevel*>(top_layer(scene));
    if (!level) return std::nullopt;
    return level->fingerprint();
}

int scene_level(const engine::Scene& scene) {
    const auto* level = dynamic_cast<const LevelFrame*>(top_layer(scene));
    return level ? level->level_number() : 0;
}

}  // namespace autoplay
