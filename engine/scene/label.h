#pragma once
// A line (or lines) of text, rendered by the platform's text renderer.

#include <memory>
#include <string>

#include "engine/scene/node.h"
#include "engine/services/texture_cache.h"

namespace engine {

class Label : public Node {
public:
    Label();
    ~Label() override;
    /// Text in a font file found through the search paths (falls back like a system font).
    static Ptr<Label> create_with_ttf(const std::string& text, const std::string& font_file,
                                      float size);
    /// Text in a system font found by family name through fontconfig; unknown families fall back
    /// to DejaVu Sans Bold.
    static Ptr<Label> create_with_system_font(const std::string& text, const std::string& family,
                                              float size);
    void set_string(const std::string& text);
    const std::string& string() const { return text_; }
    void set_text_color(Color4B c);
    Color4B text_color() const { return text_color_; }
    /// Draws an outline of the given width (pixels) around the glyphs.
    void enable_outline(Color4B color, int width);
    /// Path of the font file actually used.
    const std::string& font_path() const { return font_path_; }
    /// The rendered text (null while the text is empty or no font could be opened); replaced
    /// only when the text, a colour or the outline changes.
    Texture* texture() const { return rendered_.get(); }

    void draw(Renderer& renderer, const AffineTransform& world, std::uint8_t opacity) override;

private:
    void render_text();
    std::string text_;
    std::string font_path_;
    float size_ = 12;
    Color4B text_color_{255, 255, 255, 255};
    Color4B outline_color_{0, 0, 0, 255};
    int outline_width_ = 0;
    Ptr<Texture> rendered_;
};

}  // namespace engine
