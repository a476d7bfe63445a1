#include "engine/backend/headless/offscreen_view.h"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/base/log.h"
#include "engine/director/director.h"

namespace engine {

void prepare_headless_sdl() {
    // SDL's offscreen video driver otherwise reaches for GL through llvmpipe on its first
    // window surface (slow start, much memory, slow presents).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
}

SurfaceTarget::SurfaceTarget(Size frame, Size design) : frame_(frame) {
    prepare_headless_sdl();
    const int w = std::max(1, static_cast<int>(frame.width));
    const int h = std::max(1, static_cast<int>(frame.height));
    frame_ = {static_cast<float>(w), static_cast<float>(h)};
    // ARGB words, as the software renderer blends pictures onto those fastest.
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) {
        log_line("render", "cannot make a %d x %d offscreen surface: %s", w, h, SDL_GetError());
        return;
    }
    sdl_renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!sdl_renderer_) {
        log_line("render", "cannot make a software renderer: %s", SDL_GetError());
        return;
    }
    renderer_ = std::make_unique<SdlRenderer>(sdl_renderer_, design);
    renderer_->keep_backdrops(SDL_PIXELFORMAT_ARGB8888);
}

SurfaceTarget::~SurfaceTarget() {
    renderer_.reset();
    if (sdl_renderer_) SDL_DestroyRenderer(sdl_renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

void SurfaceTarget::draw_running_scene(Color4B clear) {
    if (!renderer_) return;
    renderer_->set_design_size(Director::instance().design_size());
    renderer_->begin_frame(clear);
    Director::instance().draw(*renderer_);
    renderer_->flush();
}

bool SurfaceTarget::save_png(const std::string& path) const {
    if (!surface_) return false;
    if (IMG_SavePNG(surface_, path.c_str()) != 0) {
        log_line("render", "cannot write %s: %s", path.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

Color4B SurfaceTarget::pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {0, 0, 0, 0};
    const Uint32 p = reinterpret_cast<const Uint32*>(static_cast<const std::uint8_t*>(
        surface_->pixels) + y * surface_->pitch)[x];
    return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
            static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 24)};
}

OffscreenView::OffscreenView(const std::string& name, Size frame)
    : View(name), target_(frame) {
    Director::instance().set_frame_size(target_.frame_size());
}

bool capture_running_scene_png(Size frame, const std::string& path) {
    SurfaceTarget target(frame, Director::instance().design_size());
    if (!target.ok()) return false;
    target.draw_running_scene();
    return target.save_png(path);
}

bool OffscreenView::capture_png(const std::string& path) {
    // A fresh surface, so the frame drawn last (what the shots save) is left as it was.
    return capture_running_scene_png(frame_size(), path);
}

ViewFactory offscreen_view_factory(Size frame) {
    return [frame](const std::string& name) -> std::unique_ptr<View> {
        return std::make_unique<OffscreenView>(name, frame);
    };
}

std::uint64_t run_headless_loop(Application& app, const HeadlessLoopOptions& options) {
    auto& director = Director::instance();
    if (!app.on_launch()) return 0;
    std::uint64_t game_steps = 0;
    for (std::uint64_t i = 0; i < options.steps && !director.has_ended(); ++i) {
        if (director.is_paused()) continue;
        director.step();
        ++game_steps;
        if (game_steps == 1 && frame_log_wanted()) {
            // Start-up is measured to the first frame drawn, as a window would show it.
            if (auto* view = dynamic_cast<OffscreenView*>(current_view())) view->draw_frame();
            note_frame_shown("drawn offscreen");
        }
        if (!options.wants_frame || !options.wants_frame(director.step_count())) continue;
        auto* view = dynamic_cast<OffscreenView*>(current_view());
        if (!view) continue;
        view->draw_frame();
        if (options.on_frame) options.on_frame(*view, director.step_count());
    }
    return game_steps;
}

}  // namespace engine
