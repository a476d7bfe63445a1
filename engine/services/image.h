#pragma once
// Decoded pixels as every part of the engine hands them around, and the decoder behind them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

/// A picture in memory: `height` rows of `width` pixels, each four bytes red, green, blue, alpha
/// (straight, not premultiplied), rows top down with no padding.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4) {}
    std::size_t pitch() const { return static_cast<std::size_t>(width) * 4; }
    std::uint8_t* row(int y) { return rgba.data() + y * pitch(); }
    const std::uint8_t* row(int y) const { return rgba.data() + y * pitch(); }
    bool empty() const { return rgba.empty(); }
};

enum class PictureFormat { png, jpeg };

/// Turns checked picture bytes into pixels. The texture cache checks the bytes first (the format
/// by its signature, the size its header claims, PNG chunks inside the file), so a decoder only
/// sees files of its format that claim a sane size.
class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;
    /// Decodes `n` bytes; false with `error` saying why when they cannot be.
    virtual bool decode(const unsigned char* bytes, std::size_t n, PictureFormat format,
                        Image& out, std::string& error) = 0;
};

/// The decoder the texture cache uses: the platform's (the backend linked in) unless one was set.
ImageDecoder& image_decoder();
/// Replaces the decoder (null restores the platform's).
void set_image_decoder(std::unique_ptr<ImageDecoder> decoder);

/// Made by the backend the program links (engine/backend/...): the engine core knows none.
std::unique_ptr<ImageDecoder> make_platform_image_decoder();

}  // namespace engine
