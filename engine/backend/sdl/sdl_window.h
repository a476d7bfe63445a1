#pragma once
// The desktop window: a resizable SDL window with a vsync renderer, and the frame loop that runs
// fixed logic steps against real time.

#include <memory>
#include <string>

#include "engine/backend/sdl/sdl_renderer.h"
#include "engine/director/application.h"

struct SDL_Window;

namespace engine {

class Application;

struct WindowOptions {
    int width = 1024, height = 768;
    bool fullscreen = false;
    std::string title = "Mindloft Game";
    /// Most logic steps one frame may run to catch up after a stall.
    int max_steps_per_frame = 5;
};

/// A window drawing through an accelerated renderer when one is available, else software.
class WindowView : public View {
public:
    /// Opens the window (initialises SDL video when needed); null with one log line on failure.
    static std::unique_ptr<WindowView> open(const std::string& name, const WindowOptions& options);
    ~WindowView() override;
    WindowView(const WindowView&) = delete;
    WindowView& operator=(const WindowView&) = delete;

    /// Drawable size in pixels.
    Size frame_size() const override;
    /// Window size in SDL window coordinates (mouse coordinates; differs on high-density screens).
    Size window_size() const;
    SDL_Window* window() const { return window_; }
    SdlRenderer& renderer() { return *renderer_; }
    /// Draws the running scene and presents it.
    void draw_frame();
    /// Draws the scene offscreen at the drawable size, so the window's own frame is untouched.
    bool capture_png(const std::string& path) override;
    /// True when presenting waits for the display's refresh.
    bool has_vsync() const { return vsync_; }

private:
    WindowView(const std::string& name) : View(name) {}
    SDL_Window* window_ = nullptr;
    struct SDL_Renderer* sdl_renderer_ = nullptr;
    std::unique_ptr<SdlRenderer> renderer_;
    bool vsync_ = false;
};

/// A view factory that opens windows with the given options.
ViewFactory window_view_factory(const WindowOptions& options);

/// Points the view factory at windows, calls the application's launch handler once and runs
/// frames until the window is closed or the director ends: each frame runs as many 1/60 s logic
/// steps as real time calls for (at most max_steps_per_frame, none while paused), draws and
/// presents. Returns 0 on a clean end, 1 when no window could be opened.
int run_window_loop(Application& app, const WindowOptions& options);

}  // namespace engine
