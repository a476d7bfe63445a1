#pragma once
// The desktop window: a resizable SDL window, and the frame loop that runs fixed logic steps
// against real time and shows a frame only when its picture changed.

#include <memory>
#include <string>
#include <vector>

#include "engine/backend/sdl/sdl_renderer.h"
#include "engine/director/application.h"
#include "engine/director/frame_pacer.h"
#include "engine/scene/draw_list.h"

struct SDL_Window;

namespace engine {

class Application;

/// Settings SDL must see before its video starts, for a quick start of a window. Call before
/// SDL_InitSubSystem(SDL_INIT_VIDEO) when initialising video yourself.
void prepare_window_sdl();

struct WindowOptions {
    int width = 1024, height = 768;
    bool fullscreen = false;
    std::string title = "Mindloft Game";
    /// Most logic steps one frame may run to catch up after a stall.
    int max_steps_per_frame = 5;
    /// File that gets one line per frame (how long its work took) and per tap and scene change;
    /// empty: none.
    std::string frame_log;
};

/// A window drawing through an accelerated renderer when one is available, else in software
/// straight into the window's own pixels (then only the parts that changed are redrawn and sent
/// to the display). SDL_RENDER_DRIVER=software asks for the software path; it is also taken on a
/// machine without a graphics device (Linux: no /dev/dri), and any other SDL_RENDER_DRIVER value
/// asks for an accelerated renderer.
class WindowView : public View, public FramePresenter {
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
    /// Draws the running scene and presents it, whether it changed or not.
    void draw_frame();
    /// Draws the scene offscreen at the drawable size, so the window's own frame is untouched.
    bool capture_png(const std::string& path) override;
    /// True when presenting waits for the display's refresh.
    bool has_vsync() const { return vsync_; }
    /// True when drawing in software into the window's own pixels.
    bool draws_in_software() const { return own_surface_; }
    /// The display's refresh period in seconds (1/60 when it does not say).
    double refresh_interval() const;

    /// Records the running scene; false when it draws exactly what the window shows.
    bool compose() override;
    /// Draws what compose() found changed and shows it.
    void present() override;
    /// The window was resized or uncovered: the next present redraws and shows all of it.
    void invalidate();

private:
    WindowView(const std::string& name) : View(name) {}
    bool make_surface_renderer();
    void upload_coming_scene();

    SDL_Window* window_ = nullptr;
    struct SDL_Renderer* sdl_renderer_ = nullptr;
    std::unique_ptr<SdlRenderer> renderer_;
    bool vsync_ = false;
    bool own_surface_ = false;
    struct SDL_Surface* surface_ = nullptr;  // the window's pixels the software renderer draws on
    int surface_w_ = 0, surface_h_ = 0;
    bool full_ = true;
    DrawList shown_, next_;
    std::vector<PixelRect> changed_;
};

/// A view factory that opens windows with the given options.
ViewFactory window_view_factory(const WindowOptions& options);

/// Points the view factory at windows, calls the application's launch handler once and runs
/// frames until the window is closed or the director ends: each frame runs as many 1/60 s logic
/// steps as real time calls for (at most max_steps_per_frame, none while paused), and presents
/// at most once per display refresh, only when the picture changed. While paused (minimised,
/// hidden, in the background) it sleeps until an event comes. Returns 0 on a clean end, 1 when
/// no window could be opened.
int run_window_loop(Application& app, const WindowOptions& options);

}  // namespace engine
