#pragma once
// Physics outlines drawn in a shape editor and saved as a property list: named bodies, each a
// list of fixtures (convex polygons of at most eight vertices, or circles) in points, with the
// file's points-per-metre ratio. The cache reads such files once and puts a named body's
// fixtures on Box2D bodies as often as asked.
//
// File layout: root dictionary with "metadata" / "ptm_ratio" (number) and "bodies" (dictionary
// name -> { "anchorpoint": "{x, y}", "fixtures": [ { "filter_categoryBits",
// "filter_maskBits", "filter_groupIndex", "friction", "density", "restitution", "isSensor",
// "fixture_type": "POLYGON" | "CIRCLE", "polygons": [[ "{x, y}", … ], …] or
// "circle": { "radius", "position" } }, … ] }).
//
// A malformed file never crashes the game: whatever cannot be used (a missing key, a value of
// the wrong type, a polygon that Box2D cannot take, an unknown fixture type) is skipped with one
// log line naming the file and the body, and the rest loads.

#include <box2d/box2d.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/geometry.h"

namespace engine {
class PlistValue;
}

/// One fixture of a shape: a Box2D fixture definition and the shape it points to, which it owns.
struct FixtureDef {
    FixtureDef() = default;
    FixtureDef(FixtureDef&&) = default;
    FixtureDef& operator=(FixtureDef&&) = default;

    b2FixtureDef fixture;            // fixture.shape == shape.get(); user data null
    std::unique_ptr<b2Shape> shape;  // a b2PolygonShape or a b2CircleShape
    int callback = 0;                // kept from the file format; always 0
};

/// A named body of a shape file: its fixtures in file order and its anchor point.
struct BodyDef {
    std::vector<FixtureDef> fixtures;
    engine::Vec2 anchor_point;  // relative to the body's picture (0 … 1), not scaled
};

/// What one shape file gives: its ratio and its bodies by name.
struct ShapeFile {
    float ptm_ratio = 0;
    std::map<std::string, BodyDef> bodies;
};

/// Reads a parsed shape file. `name` labels the log lines. Nullopt when nothing in it can be
/// used (not a dictionary, or no usable "ptm_ratio": every length depends on it).
std::optional<ShapeFile> read_shape_file(const engine::PlistValue& root, const std::string& name);

/// Loads a shape file found through the file search paths; nullopt (after one log line) when it
/// cannot be read or used.
std::optional<ShapeFile> load_shape_file(const std::string& file_name);

class ShapeCache {
  public:
    /// The one cache of the process, created empty on first use and never destroyed.
    static ShapeCache* sharedShapeCache();

    /// Adds every body of a shape file (a name already loaded is replaced) and makes the file's
    /// ratio the cache's; logs "ptmRatio = …". False, with the cache unchanged, when the file
    /// cannot be read or used.
    bool addShapesWithFile(const std::string& plist);

    /// Creates on `body` one fixture per fixture definition of the named shape, in file order.
    /// An unknown name (or a null body) adds nothing, logs one line and returns false.
    bool addFixturesToBody(b2Body* body, const std::string& shape);

    /// The named shape's anchor point; (0, 0) (with a log line) for an unknown name.
    engine::Vec2 anchorPointForShape(const std::string& shape) const;

    /// Points per metre of the file loaded last (0 before any file).
    float ptmRatio() const { return ptm_ratio_; }
    /// The named shape, or null.
    const BodyDef* shape(const std::string& name) const;
    /// Forgets every shape and the ratio (tests start from an empty cache).
    void clear();

  private:
    ShapeCache() = default;

    std::map<std::string, BodyDef> shapes_;
    float ptm_ratio_ = 0;
};
