#include "engine/services/mp3_info.h"

#include <cstdint>
#include <cstring>

namespace engine {

namespace {

struct FrameHeader {
    int version = 0;  // 1 = MPEG-1, 2 = MPEG-2, 25 = MPEG-2.5
    int sample_rate = 0;
    int samples = 0;  // per frame
    int size = 0;     // bytes, header included
    bool crc = false;
    bool mono = false;
};

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

// Decodes a layer III header at p (4 bytes available). Free-format frames (bitrate index 0)
// have no computable size and are refused, as are the reserved field values.
std::optional<FrameHeader> parse_header(const unsigned char* p) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) {
        return std::nullopt;
    }
    const int version_bits = (p[1] >> 3) & 3;
    const int layer_bits = (p[1] >> 1) & 3;
    const int bitrate_index = (p[2] >> 4) & 15;
    const int rate_index = (p[2] >> 2) & 3;
    if (version_bits == 1 || layer_bits != 1 || bitrate_index == 0 || bitrate_index == 15 ||
        rate_index == 3 || (p[3] & 3) == 2) {
        return std::nullopt;
    }
    static constexpr int kBitrateV1[15] = {0,   32,  40,  48,  56,  64,  80, 96,
                                           112, 128, 160, 192, 224, 256, 320};
    static constexpr int kBitrateV2[15] = {0,  8,  16, 24,  32,  40,  48, 56,
                                           64, 80, 96, 112, 128, 144, 160};
    static constexpr int kRateV1[3] = {44100, 48000, 32000};

    FrameHeader h;
    h.version = version_bits == 3 ? 1 : version_bits == 2 ? 2 : 25;
    const int divisor = h.version == 1 ? 1 : h.version == 2 ? 2 : 4;
    h.sample_rate = kRateV1[rate_index] / divisor;
    const int kbps = (h.version == 1 ? kBitrateV1 : kBitrateV2)[bitrate_index];
    const int padding = (p[2] >> 1) & 1;
    h.samples = h.version == 1 ? 1152 : 576;
    h.size = (h.samples / 8) * kbps * 1000 / h.sample_rate + padding;
    h.crc = (p[1] & 1) == 0;
    h.mono = ((p[3] >> 6) & 3) == 3;
    return h;
}

bool same_stream(const FrameHeader& a, const FrameHeader& b) {
    return a.version == b.version && a.sample_rate == b.sample_rate;
}

// Size of the ID3v2 tags at the start of the data (0 when there is none).
std::size_t id3v2_size(std::string_view bytes) {
    std::size_t pos = 0;
    while (bytes.size() >= pos + 10 && bytes.compare(pos, 3, "ID3") == 0) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + pos);
        if ((p[6] | p[7] | p[8] | p[9]) & 0x80) {
            break;  // not a synchsafe size: not a tag
        }
        const std::size_t body = (std::size_t(p[6]) << 21) | (std::size_t(p[7]) << 14) |
                                 (std::size_t(p[8]) << 7) | std::size_t(p[9]);
        const bool footer = (p[5] & 0x10) != 0;
        pos += 10 + body + (footer ? 10 : 0);
    }
    return pos;
}

// Frame count of a Xing/Info frame less its LAME delay and padding, as a sample count.
std::optional<std::uint64_t> xing_samples(const unsigned char* frame, const FrameHeader& h) {
    int offset = 4 + (h.crc ? 2 : 0);
    if (h.version == 1) {
        offset += h.mono ? 17 : 32;
    } else {
        offset += h.mono ? 9 : 17;
    }
    if (offset + 8 > h.size) {
        return std::nullopt;
    }
    const unsigned char* x = frame + offset;
    if (std::memcmp(x, "Xing", 4) != 0 && std::memcmp(x, "Info", 4) != 0) {
        return std::nullopt;
    }
    const std::uint32_t flags = be32(x + 4);
    if (!(flags & 1) || offset + 12 > h.size) {
        return std::nullopt;
    }
    const std::uint64_t frames = be32(x + 8);
    std::uint64_t samples = frames * std::uint64_t(h.samples);

    int lame = offset + 8 + 4;
    if (flags & 2) {
        lame += 4;  // byte count
    }
    if (flags & 4) {
        lame += 100;  // seek table
    }
    if (flags & 8) {
        lame += 4;  // quality
    }
    // Encoder string (9), revision (1), low pass (1), replay gain (8), flags (1), bitrate (1),
    // then 12 bits of encoder delay and 12 bits of padding.
    if (lame + 24 <= h.size) {
        const unsigned char* t = frame + lame;
        if (std::memcmp(t, "LAME", 4) == 0 || std::memcmp(t, "Lavf", 4) == 0 ||
            std::memcmp(t, "Lavc", 4) == 0) {
            const std::uint64_t delay = (std::uint64_t(t[21]) << 4) | (t[22] >> 4);
            const std::uint64_t pad = (std::uint64_t(t[22] & 0x0F) << 8) | t[23];
            samples = samples > delay + pad ? samples - delay - pad : 0;
        }
    }
    return samples;
}

}  // namespace

std::optional<double> mp3_duration_seconds(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t pos = id3v2_size(bytes);

    // The first frame is one whose successor also parses (or which ends the data exactly), so a
    // stray 0xFF byte in junk before the audio is not taken for a frame.
    std::optional<FrameHeader> first;
    for (; pos + 4 <= n; ++pos) {
        auto h = parse_header(data + pos);
        if (!h || pos + std::size_t(h->size) > n) {
            continue;
        }
        const std::size_t next = pos + std::size_t(h->size);
        if (next == n) {
            first = h;
            break;
        }
        if (next + 4 <= n) {
            auto h2 = parse_header(data + next);
            if (h2 && same_stream(*h, *h2)) {
                first = h;
                break;
            }
        }
    }
    if (!first) {
        return std::nullopt;
    }

    if (auto samples = xing_samples(data + pos, *first)) {
        return double(*samples) / first->sample_rate;
    }

    // Walk the frames; on a bad header look ahead for the next frame of the same stream. A frame
    // cut short by the end of the data is not counted.
    std::uint64_t frames = 0;
    while (pos + 4 <= n) {
        auto h = parse_header(data + pos);
        if (h && same_stream(*h, *first)) {
            if (pos + std::size_t(h->size) > n) {
                break;
            }
            ++frames;
            pos += std::size_t(h->size);
        } else {
            ++pos;
        }
    }
    return double(frames * std::uint64_t(first->samples)) / first->sample_rate;
}

}  // namespace engine
