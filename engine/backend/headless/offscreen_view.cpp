/*
 * Draws the running scene into an SDL surface in memory, turns frames into PNG files and steps a
 * game without a window. SurfaceTarget owns the pixels: a draw overwrites them, and saving or
 * probing reads back whatever was drawn last. ShotWriter copies those pixels and lets worker
 * threads encode and write them, while results wait until deliver() or finish() hands them out on
 * the caller's thread. Its queues, counter and result flags are shared under one mutex.
 * run_headless_loop ties this together, launching the app, stepping the director and drawing only
 * the frames that are asked for.
 */
#include "engine/backend/headless/offscreen_view.h"

#include <SDL.h>
#include <zlib.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/log.h"
#include "engine/director/director.h"

namespace engine {

// Hints only affect what SDL creates afterwards, so the SurfaceTarget constructor calls this
// before it makes its surface and renderer. Calling it again is harmless.
void prepare_headless_sdl() {
    // SDL's offscreen video driver otherwise reaches for GL through llvmpipe on its first
    // window surface (slow start, much memory, slow presents).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
}

// Builds in stages and returns at the first failure, leaving renderer_ null, which
// draw_running_scene() takes as nothing to draw with.
SurfaceTarget::SurfaceTarget(Size frame, Size design) : frame_(frame) {
    prepare_headless_sdl();
    // Fractions are cut off and the size is at least one pixel: 640.9 x 0 becomes 640 x 1. frame_
    // is then rewritten so that it matches the real surface.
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
    renderer_->set_target_surface(surface_);
    renderer_->keep_backdrops(true);
}

SurfaceTarget::~SurfaceTarget() {
    // Teardown runs against the order of creation: renderer_ was given both SDL objects, and the
    // SDL renderer draws into surface_.
    renderer_.reset();
    if (sdl_renderer_) SDL_DestroyRenderer(sdl_renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

void SurfaceTarget::draw_running_scene(Color4B clear) {
    if (!renderer_) return;
    // The design size is taken from the director again for this frame, so a change since
    // construction takes effect.
    renderer_->set_design_size(Director::instance().design_size());
    renderer_->begin_frame(clear);
    Director::instance().draw(*renderer_);
    renderer_->flush();
}

namespace {

// PNG stores its integers with the high byte first, whatever the machine's order: 300 becomes 00
// 00 01 2C.
void put_be32(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// The length field counts the data alone, but the checksum covers type and data, so `start` is
// taken after the length is written. An empty IEND has length 0 and a checksum over its four type
// bytes. `type` must have at least four characters.
void put_chunk(std::string& out, const char* type, const std::string& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.append(type, 4);
    out += data;
    // Taken only after the appends, since they may move the string's buffer.
    const auto* typed = reinterpret_cast<const Bytef*>(out.data() + start);
    put_be32(out, static_cast<std::uint32_t>(crc32(0, typed, static_cast<uInt>(out.size() - start))));
}

// ARGB8888 pixels (rows of `pitch` bytes) as an RGBA PNG. Shots are taken often and read
// rarely, so the pixels are deflated at zlib's fastest level (the default level costs several
// times as long for files a fifth smaller); the pixels are the same either way.
bool encode_png(int w, int h, const std::uint8_t* pixels, std::size_t pitch, std::string& png) {
    // One filter byte goes before the four bytes per pixel: a 2 x 3 picture has rows of 9 bytes,
    // 27 in total.
    const std::size_t row_bytes = static_cast<std::size_t>(w) * 4 + 1;
    std::string raw(row_bytes * static_cast<std::size_t>(h), '\0');
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const Uint32*>(pixels + y * pitch);
        auto* out = reinterpret_cast<std::uint8_t*>(raw.data()) + y * row_bytes;
        *out++ = 0;  // no filter
        for (int x = 0; x < w; ++x, out += 4) {
            const Uint32 p = in[x];
            // Reorders one ARGB word into R, G, B, A bytes: 0x80FF4000 is written as FF 40 00 80.
            out[0] = static_cast<std::uint8_t>(p >> 16);
            out[1] = static_cast<std::uint8_t>(p >> 8);
            out[2] = static_cast<std::uint8_t>(p);
            out[3] = static_cast<std::uint8_t>(p >> 24);
        }
    }
    // compressBound gives the worst case, so the buffer cannot be too short. compress2 then puts
    // the real length into packed_size, and the resize below trims to it.
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  Z_BEST_SPEED) != Z_OK) {
        return false;
    }
    packed.resize(packed_size);
    std::string header;
    put_be32(header, static_cast<std::uint32_t>(w));
    put_be32(header, static_cast<std::uint32_t>(h));
    // The explicit length is needed because the literal contains zero bytes, at which a plain C
    // string would end.
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    png.assign("\x89PNG\r\n\x1a\n", 8);
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    return true;
}

// Encodes and writes a PNG; false with `error` saying why (no half-written file is left).
bool write_png(int w, int h, const std::uint8_t* pixels, std::size_t pitch,
               const std::string& path, std::string& error) {
    std::string png;
    if (!encode_png(w, h, pixels, pitch, png)) {
        error = "out of memory";
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // Buffered bytes may reach the disk only on closing, so a full disk can show up here first.
    // The file is closed even after a short write, before it is removed.
    const bool closed = f && std::fclose(f) == 0;
    if (!ok || !closed) {
        error = std::strerror(errno);
        if (f) std::remove(path.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool SurfaceTarget::save_png(const std::string& path) const {
    if (!surface_) return false;
    std::string error;
    if (!write_png(surface_->w, surface_->h, static_cast<const std::uint8_t*>(surface_->pixels),
                   static_cast<std::size_t>(surface_->pitch), path, error)) {
        log_line("render", "cannot write %s: %s", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

// --- ShotWriter -------------------------------------------------------------------------------

struct ShotWriter::Shot {
    int w = 0, h = 0;
    std::vector<std::uint8_t> pixels;  // ARGB words, rows without padding; freed once written
    std::string path;
    Done done;
    // Set after a failed write too; `written` and `error` hold the result only once this is true.
    bool finished = false;
    bool written = false;
    std::string error;
};

unsigned ShotWriter::default_workers() {
#ifdef __EMSCRIPTEN__
    return 0;  // no threads in the browser
#else
    unsigned cores = std::thread::hardware_concurrency();
#ifdef __linux__
    // The cores this process may run on (a CPU mask from taskset or a container), not the
    // machine's: more writers than that only take turns with the game.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        cores = static_cast<unsigned>(CPU_COUNT(&allowed));
    }
#endif
    // Leaves a core for the game where there is one to spare: 1 or 2 cores give one worker, 8 give
    // two. An unknown count, reported as 0, also gives one.
    return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 2u);
#endif
}

ShotWriter::ShotWriter(unsigned workers) {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

// Waits for queued shots to be written but does not run their callbacks; call finish() first if
// those matter. stopping_ is set under the lock so that a worker about to sleep cannot miss the
// wake-up.
ShotWriter::~ShotWriter() {
    {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return waiting_ == 0; });
        stopping_ = true;
    }
    wanted_.notify_all();
    for (std::thread& t : threads_) t.join();
}

// Without a surface or workers, `done` runs before this returns. Otherwise the pixels are copied,
// so the target may be redrawn at once, and `done` runs later from deliver().
void ShotWriter::write(const SurfaceTarget& target, const std::string& path, Done done) {
    const SDL_Surface* s = target.surface();
    if (!s) {
        if (done) done(false);
        return;
    }
    if (threads_.empty()) {
        if (done) done(target.save_png(path));
        return;
    }
    auto shot = std::make_shared<Shot>();
    shot->w = s->w;
    shot->h = s->h;
    const std::size_t row = static_cast<std::size_t>(s->w) * 4;
    shot->pixels.resize(row * static_cast<std::size_t>(s->h));
    // Copied row by row because the surface's pitch may exceed w * 4, while work() relies on rows
    // without gaps.
    for (int y = 0; y < s->h; ++y) {
        std::memcpy(shot->pixels.data() + y * row,
                    static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch, row);
    }
    shot->path = path;
    shot->done = std::move(done);
    std::unique_lock lock(mutex_);
    // A bounded queue: each waiting shot holds a copy of the frame.
    finished_.wait(lock, [this] { return waiting_ < kMaxWaiting; });
    // Counts shots queued or being written, not those awaiting delivery, so a full queue drains
    // without anyone calling deliver().
    ++waiting_;
    order_.push_back(shot);
    todo_.push_back(std::move(shot));
    lock.unlock();
    wanted_.notify_one();
}

void ShotWriter::work() {
    for (;;) {
        std::shared_ptr<Shot> shot;
        {
            std::unique_lock lock(mutex_);
            wanted_.wait(lock, [this] { return stopping_ || !todo_.empty(); });
            // Waking with an empty queue means stopping_ is set; while shots remain, they are
            // still written.
            if (todo_.empty()) return;
            shot = std::move(todo_.front());
            todo_.pop_front();
        }
        std::string error;
        const bool written =
            write_png(shot->w, shot->h, shot->pixels.data(), static_cast<std::size_t>(shot->w) * 4,
                      shot->path, error);
        {
            std::lock_guard lock(mutex_);
            shot->written = written;
            shot->error = std::move(error);
            shot->finished = true;
            // Swapping with an empty vector gives the memory back now, as the shot itself stays in
            // order_ until delivered.
            std::vector<std::uint8_t>().swap(shot->pixels);
            --waiting_;
        }
        // Writers waiting for room and callers waiting for zero share this condition, so waking
        // just one could pick the wrong one.
        finished_.notify_all();
    }
}

// Hands out only the finished shots at the front: if 1 and 3 are done but 2 is not, only 1 is
// delivered. Callbacks run after the lock is released, so they may call write() again.
void ShotWriter::deliver() {
    std::vector<std::shared_ptr<Shot>> done;
    {
        std::lock_guard lock(mutex_);
        while (!order_.empty() && order_.front()->finished) {
            done.push_back(std::move(order_.front()));
            order_.pop_front();
        }
    }
    for (const auto& shot : done) {
        if (!shot->written) {
            log_line("render", "cannot write %s: %s", shot->path.c_str(), shot->error.c_str());
        }
        if (shot->done) shot->done(shot->written);
    }
}

void ShotWriter::finish() {
    {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return waiting_ == 0; });
    }
    deliver();
}

// Outside the surface the result is transparent black. The pitch is in bytes, so the row is found
// before the cast to 32-bit words.
Color4B SurfaceTarget::pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {0, 0, 0, 0};
    const Uint32 p = reinterpret_cast<const Uint32*>(static_cast<const std::uint8_t*>(
        surface_->pixels) + y * surface_->pitch)[x];
    return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
            static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 24)};
}

OffscreenView::OffscreenView(const std::string& name, Size frame)
    : View(name), target_(frame) {
    // Passes on the target's adjusted size rather than the one requested.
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
    // The size is captured by value, so the factory can outlive this call.
    return [frame](const std::string& name) -> std::unique_ptr<View> {
        return std::make_unique<OffscreenView>(name, frame);
    };
}

// Returns the steps really run, or 0 if launching fails. Paused rounds still use up options.steps:
// with 100 allowed and 30 paused, the result is 70.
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
        // Looked up again for this frame; if the current view is of another kind, the frame is
        // skipped but the game goes on stepping.
        auto* view = dynamic_cast<OffscreenView*>(current_view());
        if (!view) continue;
        view->draw_frame();
        if (options.on_frame) options.on_frame(*view, director.step_count());
    }
    return game_steps;
}

}  // namespace engine
