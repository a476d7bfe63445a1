/*
 * Records draw calls as commands with pixel boxes, compares two recorded frames and replays all or
 * part of one. A frame starts with begin(), which must come before the draw calls because box_of()
 * uses its view transform to work out each box as the command is added. changed_areas() finds the
 * commands that differ between two lists and turns their old and new boxes into a few rectangles,
 * or into tile_runs() when there are many. replay() then sends the commands meeting such a
 * rectangle to a real renderer, in recorded order. Polygon points of all commands share one array,
 * which commands refer to by index.
 */
#include "engine/scene/draw_list.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

namespace {

// Rasterisers round edges to whole pixels in their own way; this many pixels round every box
// cover whatever any of them touches.
constexpr int kMargin = 2;

// Exact comparison on purpose of equality: the smallest movement counts as a change, and a
// transform holding NaN never equals anything, so it is redrawn.
bool same_transform(const AffineTransform& a, const AffineTransform& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}

}  // namespace

// An empty rectangle adds nothing, wherever its coordinates lie, so a default PixelRect can serve
// as the start of a running union.
PixelRect PixelRect::united(const PixelRect& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

void DrawList::begin(const AffineTransform& view, Size output) {
    view_ = view;
    output_ = output;
    commands_.clear();
    points_.clear();
}

// Rounds up so that a partly covered last pixel counts: a width of 100.5 gives x1 = 101.
PixelRect DrawList::bounds() const {
    return {0, 0, static_cast<int>(std::ceil(output_.width)),
            static_cast<int>(std::ceil(output_.height))};
}

// Takes corners already moved by the world transform, applies the view and returns the upright box
// round them, so a rotated shape gets the box of its extremes. Corners from 10.2 to 20.7 across
// give 10 - 2 = 8 and 21 + 2 = 23.
PixelRect DrawList::box_of(const Vec2* corners, std::size_t n) const {
    float x0 = std::numeric_limits<float>::infinity(), y0 = x0;
    float x1 = -x0, y1 = -x0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 p = view_.apply(corners[i]);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    // With no corners the starting infinities remain, x0 above x1, and the box is empty.
    if (!(x0 <= x1 && y0 <= y1)) return {};
    // Far-off boxes are clamped before the conversion to int.
    const float lim = 1e6f;
    auto lo = [&](float v) { return static_cast<int>(std::floor(std::clamp(v, -lim, lim))) - kMargin; };
    auto hi = [&](float v) { return static_cast<int>(std::ceil(std::clamp(v, -lim, lim))) + kMargin; };
    return {lo(x0), lo(y0), hi(x1), hi(y1)};
}

void DrawList::add(Command c) { commands_.push_back(std::move(c)); }

void DrawList::draw_texture(Texture& texture, const Rect& src, const Size& dest,
                            const AffineTransform& world, Color4B tint, BlendMode blend) {
    Command c{Kind::texture};
    c.blend = blend;
    c.color = tint;
    c.texture = Ptr<Texture>(&texture);
    c.src = src;
    c.size = dest;
    c.world = world;
    const Vec2 corners[4] = {world.apply(Vec2{0, 0}), world.apply(Vec2{dest.width, 0}),
                             world.apply(Vec2{dest.width, dest.height}),
                             world.apply(Vec2{0, dest.height})};
    c.box = box_of(corners, 4);
    add(std::move(c));
}

void DrawList::fill_rect(const Size& size, const AffineTransform& world, Color4B color) {
    Command c{Kind::rect};
    c.color = color;
    c.size = size;
    c.world = world;
    const Vec2 corners[4] = {world.apply(Vec2{0, 0}), world.apply(Vec2{size.width, 0}),
                             world.apply(Vec2{size.width, size.height}),
                             world.apply(Vec2{0, size.height})};
    c.box = box_of(corners, 4);
    add(std::move(c));
}

void DrawList::draw_segment(Vec2 from, Vec2 to, float width, const AffineTransform& world,
                            Color4B color) {
    Command c{Kind::segment};
    c.color = color;
    c.from = from;
    c.to = to;
    c.width = width;
    c.world = world;
    // The box must cover the line's thickness, so both ends are pushed out sideways by half the
    // width. From (0,0) to (3,4) with width 2, len is 5 and n is (-0.8, 0.6).
    const Vec2 d = to - from;
    const float len = d.length();
    // A segment of no length has no direction; the zero offset avoids dividing by zero and leaves
    // a box round the point.
    const Vec2 n = len > 0 ? Vec2{-d.y / len * width * 0.5f, d.x / len * width * 0.5f} : Vec2{};
    const Vec2 corners[4] = {world.apply(from + n), world.apply(to + n), world.apply(to - n),
                             world.apply(from - n)};
    c.box = box_of(corners, 4);
    add(std::move(c));
}

void DrawList::fill_convex_polygon(const Vec2* points, std::size_t count,
                                   const AffineTransform& world, Color4B color) {
    Command c{Kind::polygon};
    c.color = color;
    c.world = world;
    // An index rather than a pointer, because points_ may move its storage as later polygons are
    // added.
    c.first = static_cast<std::uint32_t>(points_.size());
    c.count = static_cast<std::uint32_t>(count);
    std::vector<Vec2> corners;
    corners.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Points are stored untransformed, since replay passes the world transform along with
        // them; the transformed copy serves only the box.
        points_.push_back(points[i]);
        corners.push_back(world.apply(points[i]));
    }
    c.box = box_of(corners.data(), corners.size());
    add(std::move(c));
}

void DrawList::replay(Renderer& target) const {
    // The widest possible area meets every box. Even an empty box at 0,0 passes intersects() here,
    // so no command is left out.
    replay(target, PixelRect{std::numeric_limits<int>::min(), std::numeric_limits<int>::min(),
                             std::numeric_limits<int>::max(), std::numeric_limits<int>::max()});
}

DrawList DrawList::prefix(std::size_t count) const {
    DrawList part;
    part.view_ = view_;
    part.output_ = output_;
    // A count beyond the end is cut to the whole list.
    part.commands_.assign(commands_.begin(),
                          commands_.begin() + static_cast<std::ptrdiff_t>(
                                                  std::min(count, commands_.size())));
    // All points are copied, also those of dropped commands, so each kept command's first index
    // still holds.
    part.points_ = points_;
    return part;
}

std::size_t DrawList::common_prefix(const DrawList& a, const DrawList& b) {
    // Under another view or output size, equal commands land on different pixels, so nothing
    // counts as common.
    if (!(a.output_ == b.output_) || !same_transform(a.view_, b.view_)) return 0;
    std::size_t n = 0;
    while (n < a.commands_.size() && n < b.commands_.size() &&
           same(a.commands_[n], b.commands_[n], a, b)) {
        ++n;
    }
    return n;
}

// A first at or past the end draws nothing. Commands are skipped but never reordered, so
// overlapping shapes still blend in the recorded order.
void DrawList::replay(Renderer& target, const PixelRect& area, std::size_t first) const {
    for (std::size_t i = first; i < commands_.size(); ++i) {
        const Command& c = commands_[i];
        if (!c.box.intersects(area)) continue;
        switch (c.kind) {
            case Kind::texture:
                target.draw_texture(*c.texture, c.src, c.size, c.world, c.color, c.blend);
                break;
            case Kind::rect: target.fill_rect(c.size, c.world, c.color); break;
            case Kind::segment: target.draw_segment(c.from, c.to, c.width, c.world, c.color); break;
            case Kind::polygon:
                target.fill_convex_polygon(points_.data() + c.first, c.count, c.world, c.color);
                break;
        }
    }
}

// Compares what is drawn, not the box: the box follows from these values and the view, so callers
// must first make sure that both lists have the same view.
bool DrawList::same(const Command& a, const Command& b, const DrawList& la, const DrawList& lb) {
    if (a.kind != b.kind || !(a.color == b.color) || !same_transform(a.world, b.world)) return false;
    switch (a.kind) {
        case Kind::texture:
            return a.texture.get() == b.texture.get() && a.blend == b.blend && a.src == b.src &&
                   a.size == b.size;
        case Kind::rect: return a.size == b.size;
        case Kind::segment: return a.from == b.from && a.to == b.to && a.width == b.width;
        case Kind::polygon:
            // Compares the points themselves and ignores first, so a polygon still matches after
            // others added before it have shifted its place in points_.
            return a.count == b.count &&
                   std::equal(la.points_.begin() + a.first, la.points_.begin() + a.first + a.count,
                              lb.points_.begin() + b.first);
    }
    return false;
}

namespace {

// Side of a tile of the grid many small changes are gathered on, in pixels: about a snowflake's
// box; smaller tiles redraw fewer pixels but make more, costlier, areas.
constexpr int kTile = 16;
// Past this share of tiles marked, one rectangle round them all is redrawn instead.
constexpr double kMostTiles = 0.6;

}  // namespace

// Marks each tile a box touches, then returns the marked tiles as rectangles that do not overlap.
// Boxes must be non-empty and clipped to the screen, as changed_areas() makes them; otherwise the
// tile indices would run outside the grid.
std::vector<PixelRect> DrawList::tile_runs(const std::vector<PixelRect>& boxes,
                                           const PixelRect& screen) {
    // Rounded up so that a partial last tile counts: a 100 by 40 screen gives 7 columns and 3
    // rows.
    const int cols = (screen.x1 - screen.x0 + kTile - 1) / kTile;
    const int rows = (screen.y1 - screen.y0 + kTile - 1) / kTile;
    std::vector<std::uint8_t> marked(static_cast<std::size_t>(cols) * rows, 0);
    PixelRect all;
    for (const PixelRect& r : boxes) {
        all = all.united(r);
        // The right edge is exclusive, hence the -1: a box from 10 to 32 covers tiles 0 and 1, and
        // one to 33 also tile 2.
        const int tx0 = (r.x0 - screen.x0) / kTile, tx1 = (r.x1 - 1 - screen.x0) / kTile;
        const int ty0 = (r.y0 - screen.y0) / kTile, ty1 = (r.y1 - 1 - screen.y0) / kTile;
        for (int ty = ty0; ty <= ty1; ++ty) {
            std::fill_n(marked.begin() + static_cast<std::ptrdiff_t>(ty) * cols + tx0,
                        tx1 - tx0 + 1, std::uint8_t{1});
        }
    }
    const auto count = static_cast<double>(std::count(marked.begin(), marked.end(), 1));
    // Of 21 tiles, 13 marked are enough (0.6 of 21 is 12.6). The result is the union of the boxes
    // themselves, which can be tighter than whole tiles.
    if (count >= kMostTiles * static_cast<double>(marked.size())) return {all};

    std::vector<PixelRect> runs;
    // Runs of the row above, still open for a row below with the same run to extend them.
    std::vector<std::size_t> open, next_open;
    for (int ty = 0; ty < rows; ++ty) {
        next_open.clear();
        const std::uint8_t* row = marked.data() + static_cast<std::ptrdiff_t>(ty) * cols;
        for (int tx = 0; tx < cols;) {
            if (!row[tx]) {
                ++tx;
                continue;
            }
            const int start = tx;
            while (tx < cols && row[tx]) ++tx;
            // The last column and row are cut to the screen: on a width of 100, the tile starting
            // at 96 ends at 100, not 112.
            const PixelRect run{screen.x0 + start * kTile, screen.y0 + ty * kTile,
                                std::min(screen.x1, screen.x0 + tx * kTile),
                                std::min(screen.y1, screen.y0 + (ty + 1) * kTile)};
            // Only a run with the same left and right edges in the row directly above is extended.
            // Tiles 1 and 2 marked in rows 0 and 1 become one rectangle, x 16 to 48 and y 0 to 32.
            auto above = std::find_if(open.begin(), open.end(), [&](std::size_t i) {
                return runs[i].x0 == run.x0 && runs[i].x1 == run.x1;
            });
            if (above != open.end()) {
                runs[*above].y1 = run.y1;
                next_open.push_back(*above);
            } else {
                next_open.push_back(runs.size());
                runs.push_back(run);
            }
        }
        // Runs not continued in this row drop out here, so a later row cannot extend them across a
        // gap.
        std::swap(open, next_open);
    }
    return runs;
}

// Trims the equal commands at both ends, collects the boxes of those between, then reduces their
// number. With max_rects at 8, 65 boxes or more go to tile_runs(), whose result may exceed
// max_rects.
std::vector<PixelRect> DrawList::changed_areas(const DrawList& previous, const DrawList& next,
                                               std::size_t max_rects) {
    const PixelRect screen = next.bounds();
    if (!(previous.output_ == next.output_) || !same_transform(previous.view_, next.view_)) {
        return {screen};
    }
    const auto& a = previous.commands_;
    const auto& b = next.commands_;
    // Commands that stay the same at both ends; what lies between them changed.
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && same(a[head], b[head], previous, next)) ++head;
    // Limited to what head left over, so no command is counted at both ends. For [X, X] against
    // [X], head is 1 and tail stays 0, which leaves the second X as the one that went away.
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           same(a[a.size() - 1 - tail], b[b.size() - 1 - tail], previous, next)) {
        ++tail;
    }
    std::vector<PixelRect> rects;
    auto mark = [&](const PixelRect& r) {
        // Changes outside the output, or parts of them, need no redraw; a box wholly outside is
        // dropped.
        const PixelRect clipped{std::max(r.x0, screen.x0), std::max(r.y0, screen.y0),
                                std::min(r.x1, screen.x1), std::min(r.y1, screen.y1)};
        if (clipped.empty()) return;
        rects.push_back(clipped);
    };
    const std::size_t a_end = a.size() - tail, b_end = b.size() - tail;
    if (a_end - head == b_end - head) {
        // The same number of commands: only those that differ count.
        for (std::size_t i = head; i < a_end; ++i) {
            if (same(a[i], b[i], previous, next)) continue;
            // Both boxes are needed: the old one to repaint what the shape uncovered, the new one
            // to show it where it is now.
            mark(a[i].box);
            mark(b[i].box);
        }
    } else {
        // With unequal counts, positions no longer pair up, so the whole middle of both lists is
        // marked. One command inserted at index 4 of ten gives head 4 and tail 6, and only its own
        // box is marked.
        for (std::size_t i = head; i < a_end; ++i) mark(a[i].box);
        for (std::size_t i = head; i < b_end; ++i) mark(b[i].box);
    }
    if (rects.empty()) return rects;
    // Past a few dozen boxes (snow, a burst of sparks) merging them pair by pair costs more than
    // it saves: they mark tiles of a grid instead, redrawn as runs along its rows.
    if (rects.size() > 8 * max_rects) return tile_runs(rects, screen);

    // Overlapping boxes become one; then the closest pair merges until few enough remain.
    bool merged = true;
    // Starts over after each merge, because the grown box may now overlap one already passed. Each
    // merge removes a rectangle, so the loop ends.
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < rects.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                if (rects[i].intersects(rects[j])) {
                    rects[i] = rects[i].united(rects[j]);
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                    break;
                }
            }
        }
    }
    // At least two rectangles exist here, since a max_rects of 0 has already gone to tile_runs();
    // the starting pair 0 and 1 is therefore valid.
    while (rects.size() > max_rects) {
        std::size_t bi = 0, bj = 1;
        long best = std::numeric_limits<long>::max();
        for (std::size_t i = 0; i < rects.size(); ++i) {
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                // Extra pixels a merge would redraw. Two 10 by 10 boxes side by side with a gap of
                // 10 give 300 - 100 - 100 = 100. Overlapping boxes can give a negative value and
                // so merge first.
                const long growth =
                    rects[i].united(rects[j]).area() - rects[i].area() - rects[j].area();
                if (growth < best) {
                    best = growth;
                    bi = i;
                    bj = j;
                }
            }
        }
        rects[bi] = rects[bi].united(rects[bj]);
        // bj is greater than bi, so erasing it does not shift the merged rectangle.
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
    }
    // A merge can make boxes overlap again; overlapping redraws are correct, just slower.
    return rects;
}

}  // namespace engine
