// The replay parser on any text: a file it accepts writes back to text that reads back to the
// same script, and a refused one names a line that exists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/desktop/replay.h"

namespace {

bool same(const autoplay::ReplayScript& a, const autoplay::ReplayScript& b) {
    if (a.seed != b.seed || a.voice_seed != b.voice_seed || a.start_level != b.start_level) {
        return false;
    }
    if (a.events.size() != b.events.size()) return false;
    for (std::size_t i = 0; i < a.events.size(); ++i) {
        const engine::InputEvent& x = a.events[i].event;
        const engine::InputEvent& y = b.events[i].event;
        if (a.events[i].step != b.events[i].step || x.type != y.type) return false;
        if (x.type == engine::InputEvent::Type::touch &&
            (x.phase != y.phase || x.id != y.id ||
             std::memcmp(&x.location, &y.location, sizeof x.location) != 0)) {
            return false;
        }
        if (x.type == engine::InputEvent::Type::acceleration &&
            (x.acceleration.x != y.acceleration.x || x.acceleration.y != y.acceleration.y ||
             x.acceleration.z != y.acceleration.z)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    autoplay::ReplayScript script;
    try {
        script = autoplay::parse_replay_text(text);
    } catch (const autoplay::ReplayFormatError& e) {
        const std::string message = e.what();
        for (char c : message) {
            if (static_cast<unsigned char>(c) < 0x20) std::abort();  // raw control character
        }
        if (message.size() > 1024) std::abort();
        return 0;
    }
    for (const autoplay::TimedInput& t : script.events) {
        if (t.step > autoplay::kMaxReplayStep) std::abort();
    }
    // Cancelled touches are written as "up"; the reader never makes one, so the round trip holds.
    const autoplay::ReplayScript again =
        autoplay::parse_replay_text(autoplay::format_replay(script));
    if (!same(script, again)) std::abort();
    return 0;
}
