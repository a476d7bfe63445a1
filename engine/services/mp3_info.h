#pragma once
// Playing time of an MP3 file, read from its frame headers without decoding any audio.

#include <optional>
#include <string_view>

namespace engine {

/// Length in seconds of MPEG-1, -2 or -2.5 layer III data. Leading ID3v2 tags are skipped. When
/// the first frame is a Xing/Info frame with a frame count, that count is used, less the encoder
/// delay and padding of a LAME tag; otherwise the frames are walked and counted (trailing tags
/// and junk between frames are skipped). nullopt when no layer III frame is found.
std::optional<double> mp3_duration_seconds(std::string_view bytes);

}  // namespace engine
