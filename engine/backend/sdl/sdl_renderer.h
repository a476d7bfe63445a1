#pragma once
// Draws the scene graph through an SDL_Renderer (a window's or a software one on a surface).
// Design units (y up) are mapped to pixels with the exact-fit policy, and every quad goes through
// the cheapest SDL call that is exact for its whole transform.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/backend/sdl/pixel_compositor.h"
#include "engine/base/geometry.h"
#include "engine/scene/draw_list.h"
#include "engine/scene/renderer.h"

#include <SDL.h>

namespace engine {

/// The SDL call a quad needs.
enum class QuadCall {
    none,      // degenerate (zero area): nothing to draw
    copy,      // translation and positive axis scaling: SDL_RenderCopyF
    copy_ex,   // rotation and/or mirroring without shear: SDL_RenderCopyExF
    geometry,  // shear (non-orthogonal axes): SDL_RenderGeometry
};

/// How to draw a quad with one SDL copy call.
struct QuadPlan {
    QuadCall call = QuadCall::none;
    /// Destination rectangle in pixels (y down) before rotation about its centre.
    Rect dst;
    /// Clockwise degrees on screen (copy_ex).
    double angle = 0;
    bool flip_x = false, flip_y = false;
};

/// Classifies the quad (0, 0)-(size) of a y-down local space that `to_pixels` maps onto the
/// pixel grid (y down), and works out the copy parameters when a copy call is exact.
QuadPlan plan_quad(const AffineTransform& to_pixels, Size size);

/// Maps design units (y up, origin bottom left) onto a pixel frame (y down) with exact fit: x and
/// y are stretched independently.
AffineTransform exact_fit_transform(Size design, Size frame);

/// One SDL call a renderer made while drawing, as the benchmarks keep them to replay the bare
/// calls against the engine's own drawing.
struct SdlCall {
    enum class Kind : std::uint8_t {
        texture_blend, texture_color, texture_alpha, copy, copy_ex, geometry, draw_blend,
        draw_color, fill_rect, clear, clip, composite
    };
    Kind kind = Kind::copy;
    SDL_Texture* texture = nullptr;
    int blend = 0;
    Color4B color;
    SDL_Rect src{};
    SDL_FRect dst{};
    double angle = 0;
    int flip = 0;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    // composite: a picture the renderer drew into its target's pixels itself.
    PixelWords target;
    CompositeJob job;
};

/// Makes the calls of a trace on `renderer`, and nothing else.
void replay_sdl_calls(SDL_Renderer* renderer, const std::vector<SdlCall>& calls);

class SdlRenderer : public Renderer {
public:
    /// Draws into `renderer` (not owned; it must outlive this object).
    SdlRenderer(SDL_Renderer* renderer, Size design = {1024, 768});
    ~SdlRenderer() override;
    SdlRenderer(const SdlRenderer&) = delete;
    SdlRenderer& operator=(const SdlRenderer&) = delete;

    SDL_Renderer* sdl() const { return renderer_; }
    /// The surface a software renderer draws into (not owned; it must outlive this object, or
    /// be replaced first). Turned, sheared and tinted pictures are then composited straight
    /// into its pixels, and backdrops are copies of them. Ignored unless its pixels are 32-bit
    /// (A)RGB words that need no locking.
    void set_target_surface(SDL_Surface* surface);
    void set_design_size(Size design) { design_ = design; }
    Size design_size() const { return design_; }
    /// Pixel size of the output, as read at the last begin_frame.
    Size output_size() const { return output_; }

    /// Reads the output size (the window may have been resized) and clears to `clear`.
    void begin_frame(Color4B clear = {0, 0, 0, 255});
    /// The same without clearing: a frame that redraws only parts of what the target holds.
    void prepare_frame();
    /// Pushes every queued SDL draw call to the target.
    void flush();
    /// Redraws only `areas` of what the target holds from `list` (each area cleared to `clear`
    /// first, drawing clipped to it): the same pixels as a whole frame of `list`, there.
    /// `previous` is the frame drawn before, if any: once the leading commands of the frames
    /// stay the same, they are drawn once into a backdrop (when backdrops are kept) that the
    /// areas are then copied from, so a redraw only draws what lies above it. The frame that
    /// makes a backdrop is drawn whole: true then, and the whole output must be shown.
    bool redraw(const DrawList& list, const std::vector<PixelRect>& areas,
                const DrawList* previous = nullptr, Color4B clear = {0, 0, 0, 255});
    /// Keeps backdrops for redraw() (on a target surface only, in its pixel format, so a copy
    /// of one is exactly what drawing its commands there gives); false keeps none.
    void keep_backdrops(bool keep);

    void draw_texture(Texture& texture, const Rect& src, const Size& dest,
                      const AffineTransform& world, Color4B tint, BlendMode blend) override;
    void fill_rect(const Size& size, const AffineTransform& world, Color4B color) override;
    void draw_segment(Vec2 from, Vec2 to, float width, const AffineTransform& world,
                      Color4B color) override;
    void fill_convex_polygon(const Vec2* points, std::size_t count, const AffineTransform& world,
                             Color4B color) override;

    /// Keeps every SDL drawing call made from now on in `trace` (null: none; not owned).
    void set_trace(std::vector<SdlCall>* trace) { trace_ = trace; }

    /// Counts of the SDL calls made since the last reset (tests and the benchmark read them).
    struct Stats {
        std::uint64_t copy = 0, copy_ex = 0, geometry = 0, fill = 0, uploads = 0;
        /// Turned, mirrored or sheared quads a software renderer drew as plain copies of the
        /// picture resampled to their pixels, and how many resamplings that took (the other
        /// copies reused one made for the same transform).
        std::uint64_t resampled_copies = 0, resamplings = 0;
        /// Backdrops drawn, and areas redrawn from one.
        std::uint64_t backdrops = 0, backdrop_areas = 0;
        /// Pictures composited straight into the target surface (turned, sheared or tinted).
        std::uint64_t composites = 0;
    };
    const Stats& stats() const { return stats_; }
    void reset_stats() { stats_ = {}; }

    /// The SDL texture made for `texture` on this renderer (uploaded on first use); null when the
    /// upload failed.
    SDL_Texture* upload(Texture& texture);

    /// Live SDL uploads this renderer owns, shared with the Texture::Upload objects so that
    /// whichever of the two dies first cleans up correctly.
    struct Registry;

private:
    struct Slot;
    struct Variant;
    struct SdlUpload;
    struct Resampled;
    void fill_quad(const Vec2 (&corners)[4], Color4B color);
    SdlUpload* upload_of(Texture& texture);
    Slot* stretched(SdlUpload& up, const SDL_Rect& src, int w, int h, bool turned);
    Slot* quarter_turned(SdlUpload& up, const SDL_Rect& src, int w, int h, int quarters,
                         bool mirrored);
    void keep_variant(SdlUpload& up, bool small, Variant v);
    Resampled* resampled(SdlUpload& up, const SDL_Rect& src, Size dest,
                           const AffineTransform& to_pixels);
    bool composite_into_target(SdlUpload& up, const SDL_Rect& src, Size dest,
                               const AffineTransform& to_pixels, Color4B tint,
                               CompositeJob::Mode how);

    SDL_Renderer* renderer_;
    Size design_;
    Size output_{1024, 768};
    AffineTransform view_;
    Stats stats_;
    std::shared_ptr<Registry> registry_;
    int premultiplied_mode_ = 0;
    bool premultiplied_supported_ = true;
    bool software_ = false;
    std::uint64_t frame_ = 0;
    int variant_budget_ = 0;
    std::vector<SdlCall>* trace_ = nullptr;

    SDL_Surface* target_ = nullptr;
    PixelRect clip_;  // what the target's drawing is clipped to now

    void drop_backdrop();
    bool keep_backdrops_ = false;
    SDL_Surface* backdrop_ = nullptr;
    DrawList backdrop_list_;  // the commands it holds
    Size backdrop_size_;
    std::uint64_t backdrop_frame_ = 0;
    std::size_t steady_ = 0;  // leading commands the last frames had in common
    int steady_frames_ = 0;   // frames in a row with that many
};

}  // namespace engine
