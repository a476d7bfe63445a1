// Frame cost of a level-like scene on the software renderer (offscreen 1024 x 768): one logic
// step plus drawing, against two raw SDL loops drawing the same quads with the same textures:
// (a) every quad through SDL_RenderGeometry, (b) every quad through the cheapest exact call.
// Goals: engine / (a) <= 0.5, engine / (b) <= 1.10.

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/backend/headless/offscreen_view.h"
#include "engine/backend/sdl/sdl_renderer.h"
#include "engine/director/director.h"
#include "engine/scene/label.h"
#include "engine/scene/particles.h"
#include "engine/scene/sprite.h"
#include "engine/services/texture_cache.h"

namespace {

using namespace engine;

// Equal to the size given to exact_fit_transform in RawScene, so the baselines draw at scale 1.
constexpr Size kFrame{1024, 768};

// A picture made in memory: a vertical gradient, optionally a disc with soft alpha.
Ptr<Texture> make_picture(const std::string& key, int w, int h, Color4B top, Color4B bottom,
                          bool disc) {
    Image s(w, h);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = s.row(y);
        // Runs from 0 in the top row to 1 in the bottom row; a picture one row high would
        // otherwise divide by zero.
        const float t = h > 1 ? static_cast<float>(y) / (h - 1) : 0;
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = row + x * 4;
            p[0] = static_cast<std::uint8_t>(top.r + (bottom.r - top.r) * t);
            p[1] = static_cast<std::uint8_t>(top.g + (bottom.g - top.g) * t);
            p[2] = static_cast<std::uint8_t>(top.b + (bottom.b - top.b) * t);
            p[3] = 255;
            if (disc) {
                const float dx = (x + 0.5f) / w - 0.5f, dy = (y + 0.5f) / h - 0.5f;
                // Distance from the centre, measured at the pixel's middle: 0 at the centre, 1
                // where the disc touches the picture's edge, about 1.41 in the corners.
                const float r = std::sqrt(dx * dx + dy * dy) * 2;
                // Opaque up to r = 0.875, then a linear fall to 0 at r = 1. At r = 0.95 the factor
                // is 0.05 * 8 = 0.4, so alpha is 102. For the 100-pixel card the soft rim is about
                // 6 pixels wide.
                p[3] = static_cast<std::uint8_t>(255 * std::clamp((1.0f - r) * 8, 0.0f, 1.0f));
            }
        }
    }
    return TextureCache::instance().add_image(key, std::move(s));
}

// Builds the scene: background, two strips, 50 sprites in a layer scaled 0.85 in x (10 turned),
// a label and a 200-particle burst; warms it up so the particles are all alive.
void build_level_scene() {
    auto& d = Director::instance();
    d.reset();
    make_picture("bench_bg.png", 1024, 768, {90, 170, 250, 255}, {120, 220, 120, 255}, false);
    make_picture("bench_strip.png", 1024, 96, {70, 160, 60, 255}, {40, 110, 40, 255}, false);
    make_picture("bench_card.png", 100, 100, {250, 200, 60, 255}, {230, 90, 40, 255}, true);

    auto scene = Scene::create();
    auto bg = Sprite::create("bench_bg.png");
    bg->set_position(512, 384);
    scene->add_child(bg);
    for (float y : {48.0f, 720.0f}) {
        auto strip = Sprite::create("bench_strip.png");
        strip->set_position(512, y);
        scene->add_child(strip);
    }
    auto board = Layer::create();
    // A squeeze in x alone turns a rotated square into a slanted parallelogram, which no rotated
    // rectangle can match, so the turned cards below are the hard case for the cheaper copy calls.
    board->set_scale_x(0.85f);
    scene->add_child(board);
    for (int i = 0; i < 50; ++i) {
        auto card = Sprite::create("bench_card.png");
        // Ten columns by five rows, before the squeeze. Columns are 95 apart and cards 100 wide,
        // so neighbours overlap by 5; rows are 110 apart and leave a gap of 10.
        card->set_position(90 + (i % 10) * 95.0f, 150 + (i / 10) * 110.0f);
        // Picks i = 2, 7, 12 and so on up to 47. The angles start at 63 and 178 degrees, and none
        // of the ten is a multiple of 90, so each turned card really is slanted.
        if (i % 5 == 2) card->set_rotation(17.0f + i * 23.0f);
        board->add_child(card);
    }
    auto label = Label::create_with_system_font("1:59", "DejaVu Sans", 50);
    label->set_position(512, 740);
    label->enable_outline({0, 0, 0, 255}, 2);
    scene->add_child(label);

    ParticleConfig burst;
    burst.max_particles = 200;
    burst.duration = -1;
    burst.lifespan = 2.0f;
    burst.lifespan_variance = 0.2f;
    burst.speed = 120;
    burst.speed_variance = 40;
    burst.angle_variance = 180;
    burst.start_size = 24;
    burst.start_size_variance = 8;
    burst.finish_size = 8;
    burst.rotation_start_variance = 180;
    burst.start_color[0] = 1, burst.start_color[1] = 0.9f, burst.start_color[2] = 0.3f;
    auto particles = ParticleSystem::create(burst);
    particles->set_position(512, 400);
    scene->add_child(particles);

    d.run_with_scene(scene);
    // At 60 steps a second this is 3 s, longer than the longest lifespan of 2.0 + 0.2 s.
    for (int i = 0; i < 180; ++i) d.step();
}

// Records the quads of one frame, to replay them through raw SDL.
class RecordingRenderer : public Renderer {
public:
    struct Quad {
        // Not owned: the recorder's user must keep the texture alive for as long as the quad is
        // used.
        Texture* texture;
        Rect src;
        Size dest;
        AffineTransform world;
        Color4B tint;
        BlendMode blend;
    };
    void draw_texture(Texture& texture, const Rect& src, const Size& dest,
                      const AffineTransform& world, Color4B tint, BlendMode blend) override {
        quads.push_back({&texture, src, dest, world, tint, blend});
    }
    // Fills and segments are dropped, so the baselines replay textured quads only.
    void fill_rect(const Size&, const AffineTransform&, Color4B) override {}
    void draw_segment(Vec2, Vec2, float, const AffineTransform&, Color4B) override {}
    std::vector<Quad> quads;
};

// One quad ready for raw SDL: everything computed up front, only the SDL calls are timed.
struct RawQuad {
    SDL_Texture* texture;
    SDL_Rect src;
    SDL_BlendMode blend;
    Color4B tint;
    // Holds the chosen SDL call with its destination, angle and flips; only draw_cheapest and
    // calls() read it.
    QuadPlan plan;
    SDL_Vertex verts[4];
};

// Freezes one frame of the level scene as a list of RawQuad and redraws it with bare SDL calls.
// The constructor does the transforms and planning, so the two draw methods neither step the
// Director nor compute geometry.
class RawScene {
public:
    RawScene() : target_(kFrame) {
        build_level_scene();
        RecordingRenderer rec;
        Director::instance().draw(rec);
        SDL_Renderer* r = target_.renderer().sdl();
        const AffineTransform view = exact_fit_transform({1024, 768}, kFrame);
        for (const auto& q : rec.quads) {
            RawQuad raw{};
            // A texture seen for the first time gets a null entry here and is uploaded once; later
            // quads with the same picture share that SDL texture.
            auto& tex = textures_[q.texture];
            if (!tex) {
                Image& pixels = const_cast<Image&>(q.texture->image());
                // The surface only borrows the pixels, and creating the texture copies them, so it
                // can be freed right after. Inside this block the name view hides the transform
                // declared above.
                SDL_Surface* view = SDL_CreateRGBSurfaceWithFormatFrom(
                    pixels.rgba.data(), pixels.width, pixels.height, 32,
                    static_cast<int>(pixels.pitch()), SDL_PIXELFORMAT_RGBA32);
                tex = SDL_CreateTextureFromSurface(r, view);
                SDL_FreeSurface(view);
                // The map key is a bare pointer, so a reference is held for as long as the map
                // lives.
                keep_.push_back(Ptr<Texture>(q.texture));
            }
            raw.texture = tex;
            // SDL's copy calls take a whole-number source, so fractions are cut off here, while
            // the texture coordinates below keep them.
            raw.src = {static_cast<int>(q.src.origin.x), static_cast<int>(q.src.origin.y),
                       static_cast<int>(q.src.size.width), static_cast<int>(q.src.size.height)};
            raw.blend = q.blend == BlendMode::additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
            raw.tint = q.tint;
            // The last factor flips the quad's own y: with a height of 100, corner (0, 0) becomes
            // (0, 100). This puts the picture's first row at the top in the scene's upward y,
            // before view maps it to the output.
            const AffineTransform m =
                view * q.world * AffineTransform{1, 0, 0, -1, 0, q.dest.height};
            raw.plan = plan_quad(m, q.dest);
            const float tw = static_cast<float>(q.texture->width());
            const float th = static_cast<float>(q.texture->height());
            const float u0 = q.src.min_x() / tw, u1 = q.src.max_x() / tw;
            const float v0 = q.src.min_y() / th, v1 = q.src.max_y() / th;
            const SDL_Color c{q.tint.r, q.tint.g, q.tint.b, q.tint.a};
            // Corners go round the quad in the same order as uv, which the index lists in the draw
            // methods depend on.
            const Vec2 p[4] = {m.apply(Vec2{0, 0}), m.apply(Vec2{q.dest.width, 0}),
                               m.apply(Vec2{q.dest.width, q.dest.height}),
                               m.apply(Vec2{0, q.dest.height})};
            const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
            for (int i = 0; i < 4; ++i) raw.verts[i] = {{p[i].x, p[i].y}, c, {uv[i][0], uv[i][1]}};
            quads_.push_back(raw);
        }
    }
    ~RawScene() {
        // Must happen here, while target_ and its SDL renderer are still alive; members are
        // destroyed only after this body.
        for (auto& [k, t] : textures_) SDL_DestroyTexture(t);
        Director::instance().reset();
    }

    std::size_t size() const { return quads_.size(); }

    void draw_geometry() {
        SDL_Renderer* r = begin();
        // Two triangles that share the diagonal from corner 0 to corner 2.
        static const int indices[6] = {0, 1, 2, 0, 2, 3};
        for (const auto& q : quads_) {
            SDL_SetTextureBlendMode(q.texture, q.blend);
            // The tint is already in the vertex colours, so the texture's own modulation stays
            // neutral.
            SDL_SetTextureColorMod(q.texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(q.texture, 255);
            SDL_RenderGeometry(r, q.texture, q.verts, 4, indices, 6);
        }
        // SDL queues draw calls; flushing makes their work fall inside the timed iteration.
        SDL_RenderFlush(r);
    }

    void draw_cheapest() {
        SDL_Renderer* r = begin();
        static const int indices[6] = {0, 1, 2, 0, 2, 3};
        for (const auto& q : quads_) {
            SDL_SetTextureBlendMode(q.texture, q.blend);
            const SDL_FRect d{q.plan.dst.origin.x, q.plan.dst.origin.y, q.plan.dst.size.width,
                              q.plan.dst.size.height};
            switch (q.plan.call) {
                case QuadCall::copy:
                    // Copy calls have no vertex colours, so the tint goes through the texture's
                    // modulation. It is set for each quad because quads sharing a texture may
                    // differ in tint.
                    SDL_SetTextureColorMod(q.texture, q.tint.r, q.tint.g, q.tint.b);
                    SDL_SetTextureAlphaMod(q.texture, q.tint.a);
                    SDL_RenderCopyF(r, q.texture, &q.src, &d);
                    break;
                case QuadCall::copy_ex: {
                    SDL_SetTextureColorMod(q.texture, q.tint.r, q.tint.g, q.tint.b);
                    SDL_SetTextureAlphaMod(q.texture, q.tint.a);
                    int flip = (q.plan.flip_x ? SDL_FLIP_HORIZONTAL : 0) |
                               (q.plan.flip_y ? SDL_FLIP_VERTICAL : 0);
                    // The null centre makes SDL turn the picture about the middle of d.
                    SDL_RenderCopyExF(r, q.texture, &q.src, &d, q.plan.angle, nullptr,
                                      static_cast<SDL_RendererFlip>(flip));
                    break;
                }
                case QuadCall::geometry:
                    SDL_SetTextureColorMod(q.texture, 255, 255, 255);
                    SDL_SetTextureAlphaMod(q.texture, 255);
                    SDL_RenderGeometry(r, q.texture, q.verts, 4, indices, 6);
                    break;
                // Nothing is drawn, though the quad still counts in size().
                case QuadCall::none: break;
            }
        }
        SDL_RenderFlush(r);
    }

    std::map<QuadCall, int> calls() const {
        std::map<QuadCall, int> n;
        for (const auto& q : quads_) ++n[q.plan.call];
        return n;
    }

private:
    // Both baselines start with the same clear to opaque black, so its cost is part of each
    // timing.
    SDL_Renderer* begin() {
        SDL_Renderer* r = target_.renderer().sdl();
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        return r;
    }

    // Declared first so that it is built before the constructor body asks for its renderer, and
    // destroyed after the other members.
    SurfaceTarget target_;
    std::map<Texture*, SDL_Texture*> textures_;
    std::vector<Ptr<Texture>> keep_;
    std::vector<RawQuad> quads_;
};

void BM_EngineFrame(benchmark::State& state) {
    build_level_scene();
    SurfaceTarget target(kFrame);
    auto& d = Director::instance();
    for (auto _ : state) {
        // The scene moves on with each iteration, whereas the raw baselines repeat one fixed
        // frame.
        d.step();
        target.draw_running_scene();
    }
    const auto& st = target.renderer().stats();
    // The renderer's counts add up over the whole loop, so dividing gives a mean per frame: 6000
    // copies in 100 iterations read as 60.
    const double frames = static_cast<double>(state.iterations());
    state.counters["copy"] = static_cast<double>(st.copy) / frames;
    state.counters["copy_ex"] = static_cast<double>(st.copy_ex) / frames;
    state.counters["geometry"] = static_cast<double>(st.geometry) / frames;
    d.reset();
}

void BM_RawGeometry(benchmark::State& state) {
    // Built outside the timed loop, so scene set-up, texture upload and planning are not measured.
    RawScene scene;
    for (auto _ : state) scene.draw_geometry();
    state.counters["quads"] = static_cast<double>(scene.size());
}

void BM_RawCheapest(benchmark::State& state) {
    RawScene scene;
    for (auto _ : state) scene.draw_cheapest();
    const auto n = scene.calls();
    state.counters["quads"] = static_cast<double>(scene.size());
    // The map has no entry for a call that was never chosen, and at() would throw on it, hence the
    // count first.
    state.counters["geometry"] = n.count(QuadCall::geometry) ? n.at(QuadCall::geometry) : 0;
}

BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_RawGeometry)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_RawCheapest)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Keeps each benchmark's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            // Skips aggregate rows such as means, and runs without iterations, which would divide
            // by zero.
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
                // Seconds per iteration, whatever unit the table shows. If a name is reported
                // again, the later time replaces the earlier one.
                times[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
            }
        }
        // The base class still has to be called, or the usual table would not be printed.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    prepare_headless_sdl();
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so whatever is left is a mistake and ends the
    // run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto& t = reporter.times;
    auto find = [&](const char* name) {
        for (const auto& [k, v] : t) {
            // Matched by prefix because Google Benchmark appends settings such as the minimum time
            // to the name. None of the three names looked up begins with another.
            if (k.rfind(name, 0) == 0) return v;
        }
        return 0.0;
    };
    const double engine = find("BM_EngineFrame"), geometry = find("BM_RawGeometry"),
                 cheapest = find("BM_RawCheapest");
    // A filter on the command line may leave some benchmarks out; their times are then 0 and no
    // ratio is printed.
    if (engine > 0 && geometry > 0 && cheapest > 0) {
        // An engine frame of 2 ms against 5 ms for the baseline prints 0.400. The goals are only
        // shown: the exit code is 0 even when one is missed.
        std::printf("engine frame / all-geometry baseline (a): %.3f (goal <= 0.5)\n", engine / geometry);
        std::printf("engine frame / cheapest-call baseline (b): %.3f (goal <= 1.10)\n", engine / cheapest);
    }
    return 0;
}
