// What the engine core asks of the platform, done with SDL and its image and font libraries:
// decoding pictures, rendering text, opening addresses.

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "engine/base/log.h"
#include "engine/scene/text_rasterizer.h"
#include "engine/services/device.h"
#include "engine/services/image.h"

namespace engine {

namespace {

// Copies an SDL surface into an image (converted to RGBA bytes where it is not); frees it.
bool take_surface(SDL_Surface* s, Image& out) {
    if (!s) return false;
    if (s->format->format != SDL_PIXELFORMAT_RGBA32) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(s);
        s = converted;
        if (!s) return false;
    }
    out = Image(s->w, s->h);
    for (int y = 0; y < s->h; ++y) {
        std::memcpy(out.row(y), static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch,
                    out.pitch());
    }
    SDL_FreeSurface(s);
    return true;
}

class SdlImageDecoder : public ImageDecoder {
public:
    SdlImageDecoder() { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); }

    // Decodes with the one decoder for the format. The library's own choice goes by content and
    // would still hand a damaged JPEG that mentions "<svg" to the vector decoder.
    bool decode(const unsigned char* bytes, std::size_t n, PictureFormat format, Image& out,
                std::string& error) override {
        SDL_RWops* rw = SDL_RWFromConstMem(bytes, static_cast<int>(n));
        if (!rw) {
            error = SDL_GetError();
            return false;
        }
        SDL_Surface* s = format == PictureFormat::png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw);
        SDL_RWclose(rw);
        if (!take_surface(s, out)) {
            error = IMG_GetError();
            return false;
        }
        return true;
    }
};

class SdlTextRasterizer : public TextRasterizer {
public:
    ~SdlTextRasterizer() override {
        for (auto& [key, font] : fonts_) {
            if (font) TTF_CloseFont(font);
        }
    }

    std::optional<int> line_height(const std::string& font_path, int pixel_size) override {
        TTF_Font* font = open(font_path, pixel_size, 0);
        if (!font) return std::nullopt;
        return TTF_FontHeight(font);
    }

    bool render(const std::string& text, const TextStyle& style, Image& out) override {
        TTF_Font* font = open(style.font_path, style.pixel_size, 0);
        if (!font) return false;
        SDL_Surface* glyphs = render_line(font, text, style.color);
        if (!glyphs) return false;
        if (style.outline_width > 0) {
            if (TTF_Font* outlined = open(style.font_path, style.pixel_size, style.outline_width)) {
                if (SDL_Surface* back = render_line(outlined, text, style.outline_color)) {
                    // The outlined glyphs are wider by the outline on every side.
                    SDL_Rect at{style.outline_width, style.outline_width, glyphs->w, glyphs->h};
                    SDL_SetSurfaceBlendMode(glyphs, SDL_BLENDMODE_BLEND);
                    SDL_BlitSurface(glyphs, nullptr, back, &at);
                    SDL_FreeSurface(glyphs);
                    glyphs = back;
                }
            }
        }
        return take_surface(glyphs, out);
    }

private:
    bool ready() {
        if (!tried_) {
            tried_ = true;
            ready_ = TTF_WasInit() || TTF_Init() == 0;
            if (!ready_) log_line("label", "cannot start the font renderer: %s", TTF_GetError());
        }
        return ready_;
    }

    // Fonts stay open for the whole run: a game uses a handful.
    TTF_Font* open(const std::string& path, int size, int outline) {
        if (path.empty() || !ready()) return nullptr;
        auto key = std::make_tuple(path, size, outline);
        if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
        TTF_Font* f = TTF_OpenFont(path.c_str(), size);
        if (!f) {
            if (reported_.insert(path).second) {
                log_line("label", "cannot open font %s: %s", path.c_str(), TTF_GetError());
            }
        } else {
            if (outline > 0) TTF_SetFontOutline(f, outline);
            TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_CENTER);
        }
        fonts_[key] = f;
        return f;
    }

    static SDL_Surface* render_line(TTF_Font* font, const std::string& text, Color4B c) {
        const SDL_Color color{c.r, c.g, c.b, c.a};
        SDL_Surface* s = text.find('\n') == std::string::npos
                             ? TTF_RenderUTF8_Blended(font, text.c_str(), color)
                             : TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), color, 0);
        if (!s) return nullptr;
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(s);
        return rgba;
    }

    bool tried_ = false, ready_ = false;
    std::map<std::tuple<std::string, int, int>, TTF_Font*> fonts_;
    std::set<std::string> reported_;  // font files that failed to open, each logged once
};

}  // namespace

std::unique_ptr<ImageDecoder> make_platform_image_decoder() {
    return std::make_unique<SdlImageDecoder>();
}

std::unique_ptr<TextRasterizer> make_platform_text_rasterizer() {
    return std::make_unique<SdlTextRasterizer>();
}

bool platform_open_url(const std::string& url) {
    if (SDL_OpenURL(url.c_str()) != 0) {
        log_line("device", "cannot open %s: %s", url.c_str(), SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace engine
