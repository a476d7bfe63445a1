// The property-list reader on any text: it returns a value or a reason, never more.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/log.h"
#include "engine/services/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::set_log_enabled(false);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::PlistResult result = engine::parse_plist(text, "fuzz.plist");
    (void)result;
    engine::parse_point(text);
    engine::parse_rect(text);
    engine::PlistData bytes;
    engine::decode_base64(text, bytes);
    return 0;
}
