#include "engine/backend/sdl/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "engine/backend/headless/offscreen_view.h"
#include "engine/backend/sdl/input_pump.h"
#include "engine/base/log.h"
#include "engine/director/director.h"

namespace engine {

namespace {

bool init_video() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log_line("window", "cannot start SDL video: %s", SDL_GetError());
        return false;
    }
    // Tilt sources are optional: no pad or sensor support is not an error.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_InitSubSystem(SDL_INIT_SENSOR);
    return true;
}

}  // namespace

std::unique_ptr<WindowView> WindowView::open(const std::string& name, const WindowOptions& options) {
    if (!init_video()) return nullptr;
    std::unique_ptr<WindowView> view(new WindowView(name));
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    view->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, std::max(1, options.width),
                                     std::max(1, options.height), flags);
    if (!view->window_) {
        log_line("window", "cannot open a %d x %d window: %s", options.width, options.height,
                 SDL_GetError());
        return nullptr;
    }
    view->sdl_renderer_ = SDL_CreateRenderer(view->window_, -1,
                                             SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!view->sdl_renderer_) {
        view->sdl_renderer_ = SDL_CreateRenderer(view->window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!view->sdl_renderer_) {
        log_line("window", "cannot make a renderer: %s", SDL_GetError());
        return nullptr;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(view->sdl_renderer_, &info) == 0) {
        view->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    }
    view->renderer_ = std::make_unique<SdlRenderer>(view->sdl_renderer_);
    Director::instance().set_frame_size(view->frame_size());
    return view;
}

WindowView::~WindowView() {
    renderer_.reset();
    if (sdl_renderer_) SDL_DestroyRenderer(sdl_renderer_);
    if (window_) SDL_DestroyWindow(window_);
}

Size WindowView::frame_size() const {
    int w = 0, h = 0;
    if (sdl_renderer_ && SDL_GetRendererOutputSize(sdl_renderer_, &w, &h) == 0) {
        return {static_cast<float>(w), static_cast<float>(h)};
    }
    return window_size();
}

Size WindowView::window_size() const {
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

void WindowView::draw_frame() {
    renderer_->set_design_size(Director::instance().design_size());
    renderer_->begin_frame();
    Director::instance().draw(*renderer_);
    SDL_RenderPresent(sdl_renderer_);
}

bool WindowView::capture_png(const std::string& path) {
    return capture_running_scene_png(frame_size(), path);
}

ViewFactory window_view_factory(const WindowOptions& options) {
    return [options](const std::string& name) -> std::unique_ptr<View> {
        return WindowView::open(name, options);
    };
}

int run_window_loop(Application& app, const WindowOptions& options) {
    auto& director = Director::instance();
    set_view_factory(window_view_factory(options));
    if (!app.on_launch()) return 0;
    auto* view = dynamic_cast<WindowView*>(current_view());
    if (!view) {
        set_current_view(WindowView::open(options.title, options));
        view = dynamic_cast<WindowView*>(current_view());
    }
    if (!view) return 1;

    InputPump pump(director.design_size());
    pump.open_devices();
    std::vector<InputEvent> events;
    bool minimised = false, focused = true, background = false;
    auto update_background = [&] {
        const bool now = minimised || !focused;
        if (now == background) return;
        background = now;
        if (background) {
            app.on_background();
        } else {
            app.on_foreground();
        }
    };

    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    double owed = 0;  // real time not yet covered by logic steps
    bool quit = false;
    while (!quit && !director.has_ended()) {
        pump.set_design_size(director.design_size());
        pump.set_window_size(view->window_size());
        events.clear();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) {
                quit = true;
            } else if (e.type == SDL_WINDOWEVENT) {
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_MINIMIZED: minimised = true; break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_MAXIMIZED: minimised = false; break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: focused = false; break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED: focused = true; break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        director.set_frame_size(view->frame_size());
                        pump.set_window_size(view->window_size());
                        break;
                    case SDL_WINDOWEVENT_CLOSE: quit = true; break;
                    default: break;
                }
                update_background();
            } else if (e.type == SDL_APP_WILLENTERBACKGROUND) {
                minimised = true;
                update_background();
            } else if (e.type == SDL_APP_DIDENTERFOREGROUND) {
                minimised = false;
                update_background();
            } else {
                pump.handle(e, events);
            }
        }
        if (quit) break;

        const Uint64 now = SDL_GetPerformanceCounter();
        const double elapsed = static_cast<double>(now - last) / frequency;
        last = now;
        pump.tick(elapsed, events);
        for (const auto& ev : events) director.dispatcher().queue(ev);

        if (director.is_paused()) {
            owed = 0;
            // Nothing moves: wait for the next event instead of spinning.
            SDL_WaitEventTimeout(nullptr, 100);
            continue;
        }
        owed += elapsed;
        int steps = 0;
        while (owed >= Director::kStep && steps < options.max_steps_per_frame) {
            director.step();
            owed -= Director::kStep;
            ++steps;
        }
        // After a stall the game slows down rather than racing to catch up.
        if (steps == options.max_steps_per_frame) owed = std::min(owed, Director::kStep);
        view->draw_frame();
        if (!view->has_vsync() || minimised) {
            const double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / frequency;
            const double rest = director.animation_interval() - spent;
            if (rest > 0) SDL_Delay(static_cast<Uint32>(rest * 1000));
        }
    }
    pump.close_devices();
    return 0;
}

}  // namespace engine
