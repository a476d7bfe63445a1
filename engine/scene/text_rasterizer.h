#pragma once
// Text into pixels: what a label asks of the platform's font renderer.

#include <memory>
#include <optional>
#include <string>

#include "engine/base/geometry.h"
#include "engine/services/image.h"

namespace engine {

/// How a label's text is drawn: the font file at a pixel size, a colour, and an optional outline
/// of `outline_width` pixels around the glyphs.
struct TextStyle {
    std::string font_path;
    int pixel_size = 12;
    Color4B color{255, 255, 255, 255};
    int outline_width = 0;
    Color4B outline_color{0, 0, 0, 255};
};

class TextRasterizer {
public:
    virtual ~TextRasterizer() = default;
    /// The height of a line in the font at `pixel_size`; none when the font cannot be opened
    /// (reported once per file).
    virtual std::optional<int> line_height(const std::string& font_path, int pixel_size) = 0;
    /// Renders `text` (lines broken at '\n', each centred) in `style`: with an outline the
    /// picture is wider by the outline on every side and the glyphs sit over it. False when
    /// nothing could be rendered.
    virtual bool render(const std::string& text, const TextStyle& style, Image& out) = 0;
};

/// The platform's text renderer, made on first use.
TextRasterizer& text_rasterizer();

/// Made by the backend the program links (engine/backend/...): the engine core knows none.
std::unique_ptr<TextRasterizer> make_platform_text_rasterizer();

}  // namespace engine
