/*
 * Turns a string into a texture with a chosen font and draws that texture as a label. The create
 * functions settle on a font file, falling back to a default font when the wanted one is not
 * found, then call render_text(). The setters call it again when text, colour or outline changes,
 * so draw() only has to place a finished image. The rasterizer, the fallback path and the
 * fontconfig state are set up on first use and shared by all labels.
 */
#include "engine/scene/label.h"

#if MINDLOFT_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "engine/base/log.h"
#include "engine/scene/renderer.h"
#include "engine/scene/text_rasterizer.h"
#include "engine/services/files.h"

namespace engine {

namespace {

constexpr const char* kFallbackFamily = "DejaVu Sans";
constexpr const char* kFallbackFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Text made up only of blanks gives an empty string. The casts matter because isspace is undefined
// for negative char values, which bytes of UTF-8 text can be.
std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

#if MINDLOFT_HAVE_FONTCONFIG
// Ignores case byte by byte, which is enough for ASCII names; lengths must match exactly.
bool same_family(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// fontconfig stays loaded for the run and is shut down with the process.
struct Fontconfig {
    // Remembers whether start-up worked, so that shutdown runs only after a successful start and
    // lookups can give up early.
    bool ready = FcInit() == FcTrue;
    ~Fontconfig() {
        if (ready) FcFini();
    }
};

// The file fontconfig picks for a family; empty when it only offers a substitute for it.
std::string fontconfig_file(const std::string& family, bool bold, bool exact_family) {
    static const Fontconfig fontconfig;
    if (!fontconfig.ready) return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (bold) FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Applies the configured aliases and then fills in unset properties; fontconfig expects both
    // steps before a match.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The match is the nearest font installed, which may belong to quite another family, hence the
    // name check below.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    if (match) {
        bool family_ok = !exact_family;
        FcChar8* name = nullptr;
        // A font may list several family names, so each is tried until one fits or the list ends.
        for (int i = 0; !family_ok && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch;
             ++i) {
            family_ok = same_family(reinterpret_cast<const char*>(name), family);
        }
        FcChar8* path = nullptr;
        if (family_ok && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
            // The path belongs to the match pattern, so it is copied into the string before the
            // pattern is destroyed.
            file = reinterpret_cast<const char*>(path);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}
#else
// Without fontconfig only the fallback font is known, by its path.
std::string fontconfig_file(const std::string&, bool, bool) { return {}; }
#endif

// Looked up once, then kept for the run. Asks fontconfig first, then tries the fixed path; the
// result is empty when neither has the font.
const std::string& fallback_font() {
    static const std::string path = [] {
        std::string p = fontconfig_file(kFallbackFamily, true, true);
        // Given to the file test so that an error there counts as not found instead of throwing.
        std::error_code ec;
        if (p.empty() && std::filesystem::is_regular_file(kFallbackFile, ec)) p = kFallbackFile;
        return p;
    }();
    return path;
}

// Reports a font problem once per name.
void report_once(const std::string& what, const std::string& message) {
    static std::set<std::string> reported;
    // insert() reports whether the name is new, so repeated labels with the same missing font log
    // one line. The message goes in as an argument, so a percent sign in a font name is not read
    // as a format.
    if (reported.insert(what).second) log_line("label", "%s", message.c_str());
}

}  // namespace

TextRasterizer& text_rasterizer() {
    // Open fonts stay open for the whole run (a game uses a handful) and close with the process.
    static const std::unique_ptr<TextRasterizer> rasterizer = make_platform_text_rasterizer();
    return *rasterizer;
}

Label::Label() { anchor_ = {0.5f, 0.5f}; }

Label::~Label() = default;

// The fields are set directly rather than through the setters, so the text is rasterised once,
// after all of them are in place. A missing file still gives a label, in the fallback font.
Ptr<Label> Label::create_with_ttf(const std::string& text, const std::string& font_file,
                                  float size) {
    auto label = make<Label>();
    if (auto path = FileUtils::instance().full_path(font_file)) {
        label->font_path_ = *path;
    } else {
        report_once(font_file, "font file \"" + font_file + "\" not found; using " +
                                   std::string(kFallbackFamily) + " Bold");
        label->font_path_ = fallback_font();
    }
    label->size_ = size;
    label->text_ = text;
    label->render_text();
    return label;
}

Ptr<Label> Label::create_with_system_font(const std::string& text, const std::string& family,
                                          float size) {
    auto label = make<Label>();
    // The game writes some family names with a trailing blank.
    const std::string name = trimmed(family);
    // Asks for an exact family, so a substitute offered by fontconfig is refused and the label's
    // own fallback is used instead. A blank name skips the lookup.
    label->font_path_ = name.empty() ? std::string() : fontconfig_file(name, false, true);
    if (label->font_path_.empty()) label->font_path_ = fallback_font();
    label->size_ = size;
    label->text_ = text;
    label->render_text();
    return label;
}

void Label::set_string(const std::string& text) {
    // Rasterising is the costly part, so setting the same text again, as a counter may do each
    // frame, does no work.
    if (text == text_) return;
    text_ = text;
    render_text();
}

void Label::set_text_color(Color4B c) {
    if (c == text_color_) return;
    text_color_ = c;
    render_text();
}

void Label::enable_outline(Color4B color, int width) {
    if (color == outline_color_ && width == outline_width_) return;
    outline_color_ = color;
    // A negative width is stored as 0.
    outline_width_ = width < 0 ? 0 : width;
    render_text();
}

// Rebuilds the texture and the content size from the current fields. It ends in one of three
// states: no usable font gives no texture and zero size; empty or unrenderable text gives no
// texture but keeps the line height; otherwise the size is that of the new texture.
void Label::render_text() {
    // Dropped first, so that the early returns below cannot leave the previous text on show.
    rendered_ = nullptr;
    TextRasterizer& text = text_rasterizer();
    TextStyle style;
    style.font_path = font_path_;
    // Rounds to whole pixels, at least 1: 23.5 becomes 24, and 0.3 becomes 1 rather than 0.
    style.pixel_size = std::max(1, static_cast<int>(std::lround(size_)));
    const std::optional<int> line = text.line_height(style.font_path, style.pixel_size);
    if (!line) {
        set_content_size({});
        return;
    }
    style.color = text_color_;
    style.outline_width = outline_width_;
    style.outline_color = outline_color_;
    Image glyphs;
    if (text_.empty() || !text.render(text_, style, glyphs)) {
        // Zero width but a full line high, so a layout that uses the height does not jump when the
        // text is cleared.
        set_content_size({0, static_cast<float>(*line)});
        return;
    }
    rendered_ = make<Texture>("label:" + text_, std::move(glyphs), false);
    set_content_size(rendered_->size());
}

void Label::draw(Renderer& renderer, const AffineTransform& world, std::uint8_t opacity) {
    // No texture means there is nothing to show: empty text, or a font or rendering that failed.
    if (!rendered_) return;
    const Rect src{0, 0, static_cast<float>(rendered_->width()),
                   static_cast<float>(rendered_->height())};
    // The node's colour goes in as a tint, apart from the text colour already in the pixels, so
    // changing it or the opacity needs no new texture. Alpha comes from the opacity argument.
    renderer.draw_texture(*rendered_, src, content_size_, world,
                          Color4B{color_.r, color_.g, color_.b, opacity}, BlendMode::alpha);
}

}  // namespace engine
