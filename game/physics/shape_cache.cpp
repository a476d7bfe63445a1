/*
 * Turns a parsed property list into Box2D fixture definitions in metres and puts them on bodies on
 * request. read_shape_file hands bodies to read_body, which hands entries to read_fixture, and the
 * polygon or circle reader appends finished fixtures to the body's list. A Where travels down with
 * them so that a log line can name its place. A bad setting falls back to a default and a bad
 * outline is dropped, but an unusable root or ratio rejects the whole file. ShapeCache keeps the
 * bodies by name, so a file must be added before its shapes are asked for.
 */
#include "game/physics/shape_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "engine/base/log.h"
#include "engine/services/plist.h"

namespace {

constexpr const char* kTag = "physics";

/// Where a problem was found, for the log line.
struct Where {
    // Borrowed references: the strings must outlive the Where. Here they are the caller's file
    // name and a key of the parsed dictionary, both alive for the whole read.
    const std::string& file;
    const std::string& body;
    int fixture;  // 1-based; 0 when the problem is the body's own
};

// The attribute lets the compiler check callers' arguments against the format; `at` counts as
// parameter 1, so the format is 2 and its arguments start at 3.
void complain(const Where& at, const char* what, ...) __attribute__((format(printf, 2, 3)));

void complain(const Where& at, const char* what, ...) {
    // vsnprintf cuts a longer message at 511 characters and still terminates it. The file and body
    // names are added afterwards, so they don't use up this room.
    char text[512];
    va_list args;
    va_start(args, what);
    std::vsnprintf(text, sizeof text, what, args);
    va_end(args);
    if (at.fixture > 0) {
        engine::log_line(kTag, "%s: body \"%s\", fixture %d: %s", at.file.c_str(), at.body.c_str(),
                         at.fixture, text);
    } else {
        engine::log_line(kTag, "%s: body \"%s\": %s", at.file.c_str(), at.body.c_str(), text);
    }
}

// Farthest a vertex or circle centre may lie from its body, in metres (the screen is 32 wide).
constexpr float kMaxMetres = 10000.0f;

// Twice the signed area of triangle o, a, b: positive when b lies to the left of the line from o
// to a, zero when the three are in line. For (0,0), (1,0), (0,1) it is 1. The products are taken
// in double to lose less to rounding.
double cross(b2Vec2 o, b2Vec2 a, b2Vec2 b) {
    return static_cast<double>(a.x - o.x) * (b.y - o.y) -
           static_cast<double>(a.y - o.y) * (b.x - o.x);
}

/// True when Box2D's polygon set-up can take these points: after points closer than its weld
/// distance are merged, at least three remain and their convex hull encloses a real area.
/// Box2D asserts (or silently makes a 2 m box) on anything less, so it is checked first.
bool hull_is_usable(std::vector<b2Vec2> points) {
    // Half of Box2D's slop of 0.005 m, so 0.0025 m, or 0.08 points at a ratio of 32.
    const float weld = 0.5f * b2_linearSlop;
    std::vector<b2Vec2> unique;
    for (const b2Vec2& p : points) {
        // Compares with the points already kept, not with dropped ones: of x = 0, 0.002 and 0.004
        // the second goes, but the third is 0.004 from the first and stays.
        const bool near = std::any_of(unique.begin(), unique.end(), [&](const b2Vec2& q) {
            return b2DistanceSquared(p, q) < weld * weld;
        });
        if (!near) unique.push_back(p);
    }
    if (unique.size() < 3) return false;
    // The chain below needs the points from left to right, ties from low to high. The order also
    // puts the least x in front and the greatest at the back, which the extent further down relies
    // on.
    std::sort(unique.begin(), unique.end(), [](const b2Vec2& a, const b2Vec2& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    // Monotone chain without collinear points.
    std::vector<b2Vec2> hull(2 * unique.size());
    // `hull` is used as a stack and k is its height, so hull[k - 1] is the newest point. Twice the
    // point count is room enough for both passes.
    std::size_t k = 0;
    // Lower side, left to right: the newest point is dropped while it doesn't make a left turn.
    // The test includes zero, so of (0,0), (1,0), (2,0) the middle one goes.
    for (const b2Vec2& p : unique) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    // Upper side, right to left. The decrement in the condition skips the last point, which is
    // already on the stack, and `lower` keeps this pass from popping the finished lower side. With
    // four points i takes 2, 1, 0.
    for (std::size_t i = unique.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], unique[i]) <= 0) --k;
        hull[k++] = unique[i];
    }
    // The upper pass ends by pushing the starting point a second time, hence one less. A unit
    // square leaves k = 5 and n = 4; points on one line leave k = 3 and n = 2, which is refused.
    const std::size_t n = k - 1;
    if (n < 3) return false;
    double area = 0;
    // A fan of triangles from hull[0]. The sum is twice the area, so the unit square gives 2 and
    // the last line halves it.
    for (std::size_t i = 1; i + 1 < n; ++i) area += cross(hull[0], hull[i], hull[i + 1]);
    // Box2D finds its hull in single precision: a sliver that is flat within float rounding at
    // the polygon's size can pass here and still fail there (found by fuzzing), so the area
    // must stand clear of that rounding.
    float low = unique.front().y, high = low;
    for (const b2Vec2& p : unique) low = std::min(low, p.y), high = std::max(high, p.y);
    // The larger of width and height, so that the limit grows with the square of the size. At 10 m
    // across the area must exceed about 0.01 square metres; the b2_epsilon term takes over for
    // tiny outlines.
    const double extent = std::max(unique.back().x - unique.front().x, high - low);
    return area * 0.5 > 1e-4 * extent * extent + 4.0 * b2_epsilon;
}

/// A number under `key`; `fallback` (with a log line) when it is missing or not a number.
double number_or(const engine::PlistDict& d, const char* key, double fallback, const Where& at) {
    const engine::PlistValue* v = d.find(key);
    if (!v) {
        complain(at, "no \"%s\"; using %g", key, fallback);
        return fallback;
    }
    const std::optional<double> n = v->as_number();
    // NaN and the infinities take the fallback as well, though they are numbers by type.
    if (!n || !std::isfinite(*n)) {
        complain(at, "\"%s\" is not a number; using %g", key, fallback);
        return fallback;
    }
    return *n;
}

/// A whole number under `key` within [lo, hi]; `fallback` (with a log line) otherwise.
std::int64_t integer_or(const engine::PlistDict& d, const char* key, std::int64_t lo,
                        std::int64_t hi, std::int64_t fallback, const Where& at) {
    const engine::PlistValue* v = d.find(key);
    if (!v) {
        // std::int64_t may be long or long long depending on the platform; the casts make the
        // arguments match %lld on both.
        complain(at, "no \"%s\"; using %lld", key, static_cast<long long>(fallback));
        return fallback;
    }
    const std::optional<std::int64_t> n = v->as_integer();
    // The range is tested on the 64-bit value, before the caller narrows it. Unchecked, a category
    // of 65536 would wrap to 0 in 16 bits and the fixture would belong to no category.
    if (!n || *n < lo || *n > hi) {
        complain(at, "\"%s\" is not a whole number from %lld to %lld; using %lld", key,
                 static_cast<long long>(lo), static_cast<long long>(hi),
                 static_cast<long long>(fallback));
        return fallback;
    }
    return *n;
}

bool bool_or(const engine::PlistDict& d, const char* key, bool fallback, const Where& at) {
    const engine::PlistValue* v = d.find(key);
    const std::optional<bool> b = v ? v->as_bool() : std::nullopt;
    if (!b) {
        // Both formats take the same two strings, so one argument list serves a value of the wrong
        // type and a missing key alike.
        complain(at, v ? "\"%s\" is not a boolean; using %s" : "no \"%s\"; using %s", key,
                 fallback ? "true" : "false");
        return fallback;
    }
    return *b;
}

// Reads a "{x, y}" string in points and divides by the ratio: "{64, 16}" at 32 becomes (2, 0.5).
// Nullopt covers a value that is no string, text that doesn't parse and a point out of range, so
// callers report one kind of failure.
std::optional<b2Vec2> point_in_metres(const engine::PlistValue& v, float ratio) {
    const std::string* text = v.as_string();
    if (!text) return std::nullopt;
    const std::optional<engine::PlistPoint> p = engine::parse_point(*text);
    if (!p) return std::nullopt;
    // The range test that follows is a negated "within limits", because comparisons with NaN are
    // false: written as "beyond the limit" it would let NaN through.
    const b2Vec2 m{static_cast<float>(p->x / ratio), static_cast<float>(p->y / ratio)};
    // Far beyond any screen, and beyond where single-precision geometry stays sound.
    if (!(std::abs(m.x) <= kMaxMetres && std::abs(m.y) <= kMaxMetres)) return std::nullopt;
    return m;
}

// Copies the shared settings and takes over the shape. The raw pointer in the definition stays
// right when the FixtureDef is moved, for instance as the vector grows, because the shape itself
// stays where it is on the heap.
FixtureDef make_fixture(const b2FixtureDef& params, std::unique_ptr<b2Shape> shape) {
    FixtureDef f;
    f.fixture = params;
    f.shape = std::move(shape);
    f.fixture.shape = f.shape.get();
    return f;
}

// One entry can give several fixtures, one per usable polygon, all with the settings in `params`.
// A polygon that fails a test is passed over and the next one is still read.
void read_polygons(const engine::PlistDict& entry, const b2FixtureDef& params, float ratio,
                   const Where& at, std::vector<FixtureDef>& out) {
    const engine::PlistArray* polygons = entry.get_array("polygons");
    if (!polygons) {
        // get_array gives null for a missing key and for a wrong type; contains tells the two
        // apart for the log.
        complain(at, entry.contains("polygons") ? "\"polygons\" is not an array; skipped"
                                                : "POLYGON without \"polygons\"; skipped");
        return;
    }
    int index = 0;
    for (const engine::PlistValue& polygon : *polygons) {
        // Counted before any `continue`, so the logged number is the polygon's place in the file
        // even after skipped ones.
        ++index;
        const engine::PlistArray* corners = polygon.as_array();
        if (!corners) {
            complain(at, "polygon %d is not an array of points; skipped", index);
            continue;
        }
        // Tested before the points are parsed and well before Set, which asserts on a count
        // outside this range.
        if (corners->size() < 3 || corners->size() > b2_maxPolygonVertices) {
            complain(at, "polygon %d has %zu vertices (3 to %d can be used); skipped", index,
                     corners->size(), b2_maxPolygonVertices);
            continue;
        }
        std::vector<b2Vec2> points;
        for (const engine::PlistValue& corner : *corners) {
            const std::optional<b2Vec2> p = point_in_metres(corner, ratio);
            if (!p) break;
            points.push_back(*p);
        }
        // The loop stopped at the first bad corner, so the points read so far give its place: if
        // the third of five is bad, two were stored and the log says vertex 3.
        if (points.size() != corners->size()) {
            complain(at, "polygon %d, vertex %zu is not a point \"{x, y}\"; skipped", index,
                     points.size() + 1);
            continue;
        }
        if (!hull_is_usable(points)) {
            complain(at,
                     "polygon %d has no area (its vertices coincide or lie on a line); "
                     "skipped",
                     index);
            continue;
        }
        auto shape = std::make_unique<b2PolygonShape>();
        // Set copies the points and builds their convex hull, so the corners may run either way
        // round and `points` may go out of scope.
        shape->Set(points.data(), static_cast<int32>(points.size()));
        out.push_back(make_fixture(params, std::move(shape)));
    }
}

void read_circle(const engine::PlistDict& entry, const b2FixtureDef& params, float ratio,
                 const Where& at, std::vector<FixtureDef>& out) {
    const engine::PlistDict* circle = entry.get_dict("circle");
    if (!circle) {
        complain(at, entry.contains("circle") ? "\"circle\" is not a dictionary; skipped"
                                              : "CIRCLE without \"circle\"; skipped");
        return;
    }
    const engine::PlistValue* radius_value = circle->find("radius");
    const std::optional<double> radius = radius_value ? radius_value->as_number() : std::nullopt;
    // Written so that a missing radius, NaN, infinity, zero and a negative number end in the same
    // message.
    if (!radius || !std::isfinite(*radius) || *radius <= 0) {
        complain(at, "the circle has no positive \"radius\"; skipped");
        return;
    }
    const engine::PlistValue* position = circle->find("position");
    const std::optional<b2Vec2> centre =
        position ? point_in_metres(*position, ratio) : std::optional<b2Vec2>{};
    if (!centre) {
        complain(at, "the circle's \"position\" is not a point \"{x, y}\"; skipped");
        return;
    }
    auto shape = std::make_unique<b2CircleShape>();
    // The radius is divided by the same ratio as the centre: 48 points at 32 give 1.5 m. m_p is
    // measured from the body's origin.
    shape->m_radius = static_cast<float>(*radius / ratio);
    shape->m_p = *centre;
    out.push_back(make_fixture(params, std::move(shape)));
}

void read_fixture(const engine::PlistDict& entry, float ratio, const Where& at,
                  std::vector<FixtureDef>& out) {
    b2FixtureDef params;  // Box2D's defaults stand in for missing values
    // The bounds are those of the 16-bit field, so the cast cannot change the value. The group
    // index below has signed bounds, as a negative group has its own meaning in Box2D.
    params.filter.categoryBits = static_cast<uint16>(
        integer_or(entry, "filter_categoryBits", 0, 0xFFFF, params.filter.categoryBits, at));
    params.filter.maskBits = static_cast<uint16>(
        integer_or(entry, "filter_maskBits", 0, 0xFFFF, params.filter.maskBits, at));
    params.filter.groupIndex = static_cast<int16>(
        integer_or(entry, "filter_groupIndex", std::numeric_limits<int16>::min(),
                   std::numeric_limits<int16>::max(), params.filter.groupIndex, at));
    params.friction = static_cast<float>(number_or(entry, "friction", params.friction, at));
    params.density = static_cast<float>(number_or(entry, "density", params.density, at));
    params.restitution =
        static_cast<float>(number_or(entry, "restitution", params.restitution, at));
    params.isSensor = bool_or(entry, "isSensor", params.isSensor, at);

    // The type is looked at last, so an entry skipped here may already have logged its missing
    // settings. `params` has no shape yet; make_fixture supplies it.
    const engine::PlistValue* type_value = entry.find("fixture_type");
    const std::string* type = type_value ? type_value->as_string() : nullptr;
    if (!type) {
        complain(at, "no \"fixture_type\" string; skipped");
    } else if (*type == "POLYGON") {
        read_polygons(entry, params, ratio, at, out);
    } else if (*type == "CIRCLE") {
        read_circle(entry, params, ratio, at, out);
    } else {
        complain(at, "fixture type \"%s\" is neither POLYGON nor CIRCLE; skipped", type->c_str());
    }
}

// A bad anchor point doesn't stop the fixtures from loading. Without a fixture list the body is
// still returned and stored, so its name is known later and addFixturesToBody returns true for it
// while adding nothing.
BodyDef read_body(const engine::PlistDict& entry, float ratio, const Where& at) {
    BodyDef body;
    const engine::PlistValue* anchor = entry.find("anchorpoint");
    const std::string* anchor_text = anchor ? anchor->as_string() : nullptr;
    const std::optional<engine::PlistPoint> a =
        anchor_text ? engine::parse_point(*anchor_text) : std::nullopt;
    if (a) {
        body.anchor_point = {static_cast<float>(a->x), static_cast<float>(a->y)};
    } else {
        complain(at, "\"anchorpoint\" is missing or not a point \"{x, y}\"; using {0, 0}");
    }
    const engine::PlistArray* fixtures = entry.get_array("fixtures");
    if (!fixtures) {
        complain(at, "\"fixtures\" is missing or not an array; the body has no fixtures");
        return body;
    }
    int index = 0;
    for (const engine::PlistValue& f : *fixtures) {
        // Advances for entries that turn out unusable too, so the number in the log is the
        // position in the file, from 1.
        const Where here{at.file, at.body, ++index};
        if (const engine::PlistDict* d = f.as_dict()) {
            read_fixture(*d, ratio, here, body.fixtures);
        } else {
            complain(here, "not a dictionary; skipped");
        }
    }
    return body;
}

}  // namespace

std::optional<ShapeFile> read_shape_file(const engine::PlistValue& root, const std::string& name) {
    const engine::PlistDict* top = root.as_dict();
    if (!top) {
        engine::log_line(kTag, "%s: not a shape file (the root is not a dictionary)", name.c_str());
        return std::nullopt;
    }
    const engine::PlistDict* metadata = top->get_dict("metadata");
    const engine::PlistValue* ratio_value = metadata ? metadata->find("ptm_ratio") : nullptr;
    const std::optional<double> ratio = ratio_value ? ratio_value->as_number() : std::nullopt;
    // The upper bound is tested in double so that the cast to float below stays in range.
    if (!ratio || !std::isfinite(*ratio) || *ratio <= 0 ||
        *ratio > std::numeric_limits<float>::max()) {
        engine::log_line(kTag, "%s: no positive \"metadata\" / \"ptm_ratio\"; nothing loaded",
                         name.c_str());
        return std::nullopt;
    }
    ShapeFile file;
    file.ptm_ratio = static_cast<float>(*ratio);
    const engine::PlistDict* bodies = top->get_dict("bodies");
    // Counts as success: the caller gets the ratio and an empty map, and addShapesWithFile then
    // adopts that ratio.
    if (!bodies) {
        engine::log_line(kTag, "%s: \"bodies\" is missing or not a dictionary; no shapes",
                         name.c_str());
        return file;
    }
    for (const auto& [body_name, entry] : *bodies) {
        const Where at{name, body_name, 0};
        if (const engine::PlistDict* d = entry.as_dict()) {
            file.bodies[body_name] = read_body(*d, file.ptm_ratio, at);
        } else {
            complain(at, "not a dictionary; skipped");
        }
    }
    return file;
}

std::optional<ShapeFile> load_shape_file(const std::string& file_name) {
    engine::PlistResult parsed = engine::load_plist(file_name);
    if (!parsed) return std::nullopt;  // load_plist has logged why
    return read_shape_file(parsed.value(), file_name);
}

ShapeCache* ShapeCache::sharedShapeCache() {
    static ShapeCache* cache = new ShapeCache();
    return cache;
}

// The file is read completely into a local before a member changes, which is what leaves the cache
// untouched on failure.
bool ShapeCache::addShapesWithFile(const std::string& plist) {
    std::optional<ShapeFile> file = load_shape_file(plist);
    if (!file) return false;
    // Shapes loaded earlier are not rescaled. After files with ratios 32 and 64 the cache reports
    // 64, while the first file's lengths stay in metres worked out with 32.
    ptm_ratio_ = file->ptm_ratio;
    engine::log_line(kTag, "ptmRatio = %f", static_cast<double>(ptm_ratio_));
    // Moved because a FixtureDef owns its shape and can't be copied. Replacing a name frees its
    // old shapes, so pointers to its old fixtures must not be kept across a load.
    for (auto& [name, body] : file->bodies) shapes_[name] = std::move(body);
    return true;
}

bool ShapeCache::addFixturesToBody(b2Body* body, const std::string& shape) {
    // `this->` is needed: the parameter `shape` hides the method of that name.
    const BodyDef* def = this->shape(shape);
    if (!def) {
        engine::log_line(kTag, "no shape named \"%s\" is loaded; the body gets no fixtures",
                         shape.c_str());
        return false;
    }
    if (!body) {
        engine::log_line(kTag, "shape \"%s\" asked for without a body", shape.c_str());
        return false;
    }
    // CreateFixture clones the shape, so the cached definition can serve many bodies. Box2D
    // refuses new fixtures while the world is stepping, so call this between steps.
    for (const FixtureDef& f : def->fixtures) body->CreateFixture(&f.fixture);
    return true;
}

engine::Vec2 ShapeCache::anchorPointForShape(const std::string& shape) const {
    if (const BodyDef* def = this->shape(shape)) return def->anchor_point;
    engine::log_line(kTag, "no shape named \"%s\" is loaded; anchor point {0, 0}", shape.c_str());
    return {};
}

// The pointer belongs to the cache. Adding other names leaves it valid, as map entries don't move;
// clear() makes it dangle.
const BodyDef* ShapeCache::shape(const std::string& name) const {
    const auto it = shapes_.find(name);
    return it == shapes_.end() ? nullptr : &it->second;
}

// Bodies already given fixtures are unaffected, since they hold Box2D's own copies of the shapes.
void ShapeCache::clear() {
    shapes_.clear();
    ptm_ratio_ = 0;
}
