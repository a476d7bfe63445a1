#include "engine/backend/sdl/sdl_window.h"

#include <SDL.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/backend/headless/offscreen_view.h"
#include "engine/backend/sdl/input_pump.h"
#include "engine/base/log.h"
#include "engine/director/director.h"
#include "engine/scene/sprite.h"

namespace engine {

void prepare_window_sdl() {
    // The game reads no typed text, so it needs no compose sequences; reading the locale's
    // table of them is a fifth of the time to the first frame on X11. A table the user names
    // is kept.
    setenv("XCOMPOSEFILE", "/dev/null", 0);
}

namespace {

bool init_video() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    prepare_window_sdl();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log_line("window", "cannot start SDL video: %s", SDL_GetError());
        return false;
    }
    return true;
}

// Tilt sources are optional (no pad or sensor support is not an error). Looking for them takes
// tens of milliseconds, so it waits until the first frame is on screen.
void open_tilt_sources(InputPump& pump) {
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_InitSubSystem(SDL_INIT_SENSOR);
    pump.open_devices();
}

// Software drawing into the window's pixels when asked for, or when the machine has no graphics
// device: an accelerated renderer would then be GL drawn by the processor, which costs a GL
// driver's memory and a thread per core for what the software path does more cheaply.
bool draw_in_software() {
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (driver != nullptr && *driver != '\0') return SDL_strcasecmp(driver, "software") == 0;
#ifdef __linux__
    std::error_code ec;
    return !std::filesystem::exists("/dev/dri", ec);
#else
    return false;
#endif
}

SDL_Rect sdl_rect(const PixelRect& r) { return {r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0}; }

// Real time. Sleeps do not wake for input: input only counts at the next step anyway, and
// each wake-up to look at the event queue costs the display connection a round of system calls.
class SdlClock : public PacerClock {
public:
    double now() override {
        return static_cast<double>(SDL_GetPerformanceCounter()) / frequency_;
    }
    void sleep_until(double deadline) override {
        const double rest = deadline - now();
        if (rest <= 0) return;
        SDL_Delay(static_cast<Uint32>(std::ceil(rest * 1000)));
    }

private:
    double frequency_ = static_cast<double>(SDL_GetPerformanceFrequency());
};

// The frame log: what each turn of the loop cost, with the taps and scene changes between, so
// a stall can be found and tied to what caused it. Times are milliseconds from the loop's start.
class FrameLog {
public:
    FrameLog(const std::string& path, PacerClock& clock) : clock_(clock), origin_(clock.now()) {
        if (path.empty()) return;
        file_ = std::fopen(path.c_str(), "w");
        if (!file_) {
            log_line("window", "cannot write the frame log %s: %s", path.c_str(),
                     std::strerror(errno));
            return;
        }
        // Whole lines reach the file even if the game is killed.
        std::setvbuf(file_, nullptr, _IOLBF, 1 << 12);
        std::fprintf(file_,
                     "# frame START_MS WORK_MS STEP_MS STEPS SHOWN FADING | touch MS X Y | "
                     "scene MS\n");
    }
    ~FrameLog() {
        if (file_) std::fclose(file_);
    }
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    bool on() const { return file_ != nullptr; }
    void frame(const TurnRecord& t, bool fading) {
        std::fprintf(file_, "frame %.3f %.3f %.3f %d %d %d\n", ms(t.start), t.work_seconds * 1e3,
                     t.step_seconds * 1e3, t.steps, t.presented ? 1 : 0, fading ? 1 : 0);
    }
    void touch(Vec2 at) { std::fprintf(file_, "touch %.3f %.1f %.1f\n", ms(clock_.now()), at.x, at.y); }
    void scene() { std::fprintf(file_, "scene %.3f\n", ms(clock_.now())); }

private:
    double ms(double t) const { return (t - origin_) * 1e3; }
    PacerClock& clock_;
    double origin_;
    std::FILE* file_ = nullptr;
};

// Longest sleep while paused: work posted from other threads waits at most this long.
constexpr int kPausedWaitMs = 250;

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
    if (!draw_in_software()) {
        view->sdl_renderer_ = SDL_CreateRenderer(
            view->window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    }
    if (view->sdl_renderer_) {
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(view->sdl_renderer_, &info) == 0) {
            view->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        }
        view->renderer_ = std::make_unique<SdlRenderer>(view->sdl_renderer_);
    } else if (!view->make_surface_renderer()) {
        log_line("window", "cannot make a renderer: %s", SDL_GetError());
        return nullptr;
    }
    Director::instance().set_frame_size(view->frame_size());
    return view;
}

bool WindowView::make_surface_renderer() {
    // The window's pixels stay in plain memory: otherwise SDL keeps them in a GL texture and
    // brings up a whole GL driver (tens of megabytes, a thread per core) for that alone.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_.reset();  // its uploads belong to the old SDL renderer
    if (sdl_renderer_) SDL_DestroyRenderer(sdl_renderer_);
    sdl_renderer_ = nullptr;
    SDL_Surface* pixels = SDL_GetWindowSurface(window_);
    if (!pixels) return false;
    sdl_renderer_ = SDL_CreateSoftwareRenderer(pixels);
    if (!sdl_renderer_) return false;
    surface_ = pixels;
    surface_w_ = pixels->w;
    surface_h_ = pixels->h;
    own_surface_ = true;
    vsync_ = false;
    renderer_ = std::make_unique<SdlRenderer>(sdl_renderer_);
    renderer_->set_target_surface(pixels);
    renderer_->keep_backdrops(true);
    full_ = true;
    return true;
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

double WindowView::refresh_interval() const {
    SDL_DisplayMode mode;
    if (window_ && SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
        return 1.0 / mode.refresh_rate;
    }
    return Director::kStep;
}

void WindowView::invalidate() {
    // A resized window has new pixels; the software renderer must draw into those.
    if (own_surface_) {
        SDL_Surface* pixels = SDL_GetWindowSurface(window_);
        if (pixels != surface_ || !pixels || pixels->w != surface_w_ || pixels->h != surface_h_) {
            make_surface_renderer();
        }
    }
    full_ = true;
}

bool WindowView::compose() {
    auto& director = Director::instance();
    const Size out = frame_size();
    next_.begin(exact_fit_transform(director.design_size(), out), out);
    director.draw(next_);
    if (full_) {
        changed_ = {next_.bounds()};
    } else {
        changed_ = DrawList::changed_areas(shown_, next_);
    }
    return !changed_.empty();
}

void WindowView::present() {
    renderer_->set_design_size(Director::instance().design_size());
    if (changed_.empty()) full_ = true;  // shown again as it is (an uncovered window)
    if (own_surface_ && !full_ && renderer_->redraw(next_, changed_, &shown_)) {
        SDL_UpdateWindowSurface(window_);  // drawn whole, as it made a backdrop
    } else if (own_surface_ && !full_) {
        std::vector<SDL_Rect> rects;
        rects.reserve(changed_.size());
        for (const PixelRect& area : changed_) rects.push_back(sdl_rect(area));
        SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    } else {
        renderer_->begin_frame();
        next_.replay(*renderer_);
        if (own_surface_) {
            renderer_->flush();
            SDL_UpdateWindowSurface(window_);
        } else {
            SDL_RenderPresent(sdl_renderer_);
        }
    }
    full_ = false;
    std::swap(shown_, next_);
    note_frame_shown("presented in the window");
    if (Director::instance().in_transition()) upload_coming_scene();
}

void WindowView::upload_coming_scene() {
    // While a fade still shows the scene that leaves, the pictures of the one coming in go to
    // the renderer a few at a time, so that its first frame does not make them all at once.
    constexpr double kBudgetSeconds = 0.003;
    Scene* coming = Director::instance().running_scene();
    if (!coming) return;
    const Uint64 start = SDL_GetPerformanceCounter();
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    bool spent = false;
    coming->visit(AffineTransform::identity(), 255,
                  [&](Node& node, const AffineTransform&, std::uint8_t) {
                      if (spent) return;
                      auto* sprite = dynamic_cast<Sprite*>(&node);
                      if (!sprite || !sprite->texture()) return;
                      renderer_->upload(*sprite->texture());
                      spent = static_cast<double>(SDL_GetPerformanceCounter() - start) /
                                  frequency >
                              kBudgetSeconds;
                  });
}

void WindowView::draw_frame() {
    full_ = true;
    compose();
    present();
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
    bool tilt_sources = false;
    std::vector<InputEvent> events;
    bool minimised = false, hidden = false, focused = true, background = false;
    auto update_background = [&] {
        const bool now = minimised || hidden || !focused;
        if (now == background) return;
        background = now;
        if (background) {
            app.on_background();
        } else {
            app.on_foreground();
        }
    };

    SdlClock clock;
    FramePacer pacer(clock, *view, view->refresh_interval(), options.max_steps_per_frame);
    const auto frame_log = std::make_shared<FrameLog>(options.frame_log, clock);
    if (frame_log->on()) {
        pacer.set_turn_observer(
            [&](const TurnRecord& t) { frame_log->frame(t, director.in_transition()); });
        // The director keeps its observers after the loop; the log may be gone by then.
        director.add_scene_observer([log = std::weak_ptr<FrameLog>(frame_log)](Scene*) {
            if (auto alive = log.lock()) alive->scene();
        });
    }
    auto invalidate = [&] {
        view->invalidate();
        pacer.invalidate();
    };
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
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
                    case SDL_WINDOWEVENT_HIDDEN: hidden = true; break;
                    case SDL_WINDOWEVENT_SHOWN: hidden = false; break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: focused = false; break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED: focused = true; break;
                    case SDL_WINDOWEVENT_EXPOSED: invalidate(); break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        invalidate();
                        director.set_frame_size(view->frame_size());
                        pump.set_window_size(view->window_size());
                        break;
                    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                        pacer.set_refresh_interval(view->refresh_interval());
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
        pump.tick(static_cast<double>(now - last) / frequency, events);
        last = now;
        for (const auto& ev : events) {
            if (frame_log->on() && ev.type == InputEvent::Type::touch &&
                ev.phase == TouchPhase::began) {
                frame_log->touch(ev.location);
            }
            director.dispatcher().queue(ev);
        }

        const bool resting = director.is_paused() || minimised || hidden;
        pacer.turn(resting, [&] {
            // A step that pauses the game also ends a slow frame's catching up.
            if (!director.is_paused()) director.step();
        });
        if (!tilt_sources && pacer.presents() > 0) {
            tilt_sources = true;
            open_tilt_sources(pump);
        }
        // Nothing moves: wait for the next event instead of spinning.
        if (resting) SDL_WaitEventTimeout(nullptr, kPausedWaitMs);
    }
    pump.close_devices();
    log_line("window", "%llu frames shown", static_cast<unsigned long long>(pacer.presents()));
    return 0;
}

}  // namespace engine
