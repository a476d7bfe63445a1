/*
 * Holds one shared decoder, built on first use; replacing it destroys the old one, so references
 * from image_decoder() must not be kept.
 */
#include "engine/services/image.h"

namespace engine {

namespace {

std::unique_ptr<ImageDecoder>& current_decoder() {
    static std::unique_ptr<ImageDecoder> decoder;
    return decoder;
}

}  // namespace

ImageDecoder& image_decoder() {
    auto& d = current_decoder();
    if (!d) d = make_platform_image_decoder();
    return *d;
}

void set_image_decoder(std::unique_ptr<ImageDecoder> decoder) {
    current_decoder() = std::move(decoder);
}

}  // namespace engine
