#pragma once
// Drawing without a window: a software SDL renderer over an ARGB surface. Never brings up GL or
// the SDL video subsystem, so it runs on machines without a display.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/backend/sdl/sdl_renderer.h"
#include "engine/director/application.h"

struct SDL_Surface;

namespace engine {

/// Sets the SDL hints a headless run needs (no GL, software rendering). Safe to call often.
void prepare_headless_sdl();

/// A software renderer drawing into its own ARGB8888 surface.
class SurfaceTarget {
public:
    explicit SurfaceTarget(Size frame, Size design = {1024, 768});
    ~SurfaceTarget();
    SurfaceTarget(const SurfaceTarget&) = delete;
    SurfaceTarget& operator=(const SurfaceTarget&) = delete;

    /// False when the surface or renderer could not be made (out of memory).
    bool ok() const { return renderer_ != nullptr; }
    SdlRenderer& renderer() { return *renderer_; }
    SDL_Surface* surface() const { return surface_; }
    Size frame_size() const { return frame_; }
    /// Clears and draws the director's running scene, then flushes.
    void draw_running_scene(Color4B clear = {0, 0, 0, 255});
    /// Writes the current pixels as PNG; false (and one log line) when that fails.
    bool save_png(const std::string& path) const;
    /// The pixel at (x, y), y down from the top-left.
    Color4B pixel(int x, int y) const;

private:
    Size frame_;
    SDL_Surface* surface_ = nullptr;
    struct SDL_Renderer* sdl_renderer_ = nullptr;
    std::unique_ptr<SdlRenderer> renderer_;
};

/// Writes PNG shots on worker threads: a shot's pixels are copied at once, then encoded and
/// written apart, and the outcome of each is handed back on the thread that gives the shots, in
/// the order they were given (deliver(), finish()). The pixels written are exactly save_png's.
class ShotWriter {
public:
    using Done = std::function<void(bool written)>;
    /// One or two workers, leaving a core to the game.
    static unsigned default_workers();
    /// With no workers every shot is written at once, before write() returns.
    explicit ShotWriter(unsigned workers = default_workers());
    /// Waits for the shots given; outcomes not yet handed back are dropped.
    ~ShotWriter();
    ShotWriter(const ShotWriter&) = delete;
    ShotWriter& operator=(const ShotWriter&) = delete;

    /// Writes the target's current pixels to `path`. Waits while kMaxWaiting shots are still
    /// being written (each holds a copy of its frame).
    void write(const SurfaceTarget& target, const std::string& path, Done done);
    /// Hands back the outcomes of the shots written so far (a failure logs one line first).
    void deliver();
    /// Waits for every shot given, then hands back their outcomes.
    void finish();

    static constexpr std::size_t kMaxWaiting = 4;

private:
    struct Shot;
    void work();
    std::mutex mutex_;
    std::condition_variable wanted_;    // a shot to write, or stopping
    std::condition_variable finished_;  // a shot written
    std::deque<std::shared_ptr<Shot>> todo_;
    std::deque<std::shared_ptr<Shot>> order_;  // given and not yet handed back
    std::size_t waiting_ = 0;                  // given and not yet written
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

/// The view of a headless run.
class OffscreenView : public View {
public:
    /// A view of `frame` pixels; also tells the director its frame size.
    explicit OffscreenView(const std::string& name, Size frame = {1024, 768});
    Size frame_size() const override { return target_.frame_size(); }
    bool capture_png(const std::string& path) override;
    SurfaceTarget& target() { return target_; }
    SdlRenderer& renderer() { return target_.renderer(); }
    /// Draws the running scene into the surface.
    void draw_frame() { target_.draw_running_scene(); }
    /// Saves the frame drawn last.
    bool save_png(const std::string& path) const { return target_.save_png(path); }

private:
    SurfaceTarget target_;
};

/// Draws the running scene into a fresh offscreen surface of `frame` pixels and writes it to
/// `path` as PNG: how every view takes its pictures.
bool capture_running_scene_png(Size frame, const std::string& path);

/// A view factory that makes offscreen views of the given size.
ViewFactory offscreen_view_factory(Size frame = {1024, 768});

class Application;

/// Options of a headless run.
struct HeadlessLoopOptions {
    /// Logic steps to run (the director may end the run earlier).
    std::uint64_t steps = 0;
    /// Asked after every step (with the number of steps run so far); true draws the frame and
    /// then calls on_frame with the view. Frames nobody wants are never drawn.
    std::function<bool(std::uint64_t)> wants_frame;
    std::function<void(OffscreenView&, std::uint64_t)> on_frame;
};

/// Calls the application's launch handler once (false from it ends the run), then runs the
/// logic steps as fast as possible. While the director is paused the game does not advance,
/// but the run's step budget still counts down. Returns the number of game steps run.
std::uint64_t run_headless_loop(Application& app, const HeadlessLoopOptions& options);

}  // namespace engine
