/*
 * Loads a plist asset, decides from its keys whether it describes physics shapes or a particle
 * effect, and prints the loaded values as JSON. The text is assembled by hand from small
 * formatting helpers, with one builder for each kind of file. Shapes come from the already parsed
 * plist, while particles are loaded again from the path through the engine's own particle system.
 * Output is written only once a builder has returned its whole text; the failure paths set an
 * error message and leave the stream alone.
 */
#include "host/desktop/inspect.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

#include "engine/scene/particles.h"
#include "engine/services/files.h"
#include "engine/services/plist.h"
#include "game/physics/shape_cache.h"
#include "host/desktop/report.h"

namespace desktop {

namespace {

// JSON has no notation for infinity or NaN, so these become null. Seven significant digits hide
// the noise of widening a float: 0.1f is about 0.100000001 as a double and prints as 0.1. The
// longest result, with sign and exponent, fits the buffer easily.
std::string number(double v) {
    if (!std::isfinite(v)) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", v);
    return text;
}

std::string pair(double x, double y) {
    return "[" + number(x) + ", " + number(y) + "]";
}

std::string boolean(bool b) {
    return b ? "true" : "false";
}

// Writes one fixture as a single-line object: the geometry first, in a form that depends on the
// shape type, then the material and filter values common to both forms.
std::string fixture_json(const FixtureDef& f) {
    const b2FixtureDef& d = f.fixture;
    std::ostringstream out;
    out << "{";
    if (f.shape->GetType() == b2Shape::e_circle) {
        const auto& c = static_cast<const b2CircleShape&>(*f.shape);
        out << "\"type\": \"circle\", \"radius\": " << number(c.m_radius)
            << ", \"centre\": " << pair(c.m_p.x, c.m_p.y);
    } else {
        // Whatever is not a circle is cast to a polygon, so the shape loader must supply only
        // these two types. Another Box2D shape would need its own branch before this one.
        const auto& p = static_cast<const b2PolygonShape&>(*f.shape);
        out << "\"type\": \"polygon\", \"vertices\": [";
        for (int i = 0; i < p.m_count; ++i) {
            out << (i ? ", " : "") << pair(p.m_vertices[i].x, p.m_vertices[i].y);
        }
        out << "]";
    }
    // The doubled brace at the end closes the filter object and then the fixture.
    out << ", \"density\": " << number(d.density) << ", \"friction\": " << number(d.friction)
        << ", \"restitution\": " << number(d.restitution) << ", \"sensor\": " << boolean(d.isSensor)
        << ", \"filter\": {\"category\": " << d.filter.categoryBits
        << ", \"mask\": " << d.filter.maskBits << ", \"group\": " << d.filter.groupIndex << "}}";
    return out.str();
}

std::string shapes_json(const std::string& file, const ShapeFile& shapes) {
    std::ostringstream out;
    out << "{\n  \"file\": " << autoplay::json_string(file) << ",\n  \"kind\": \"shapes\",\n"
        << "  \"ptm_ratio\": " << number(shapes.ptm_ratio) << ",\n  \"bodies\": [";
    // Serves two purposes: it chooses the separator before each body, and if still true after the
    // loop it shows that there were no bodies, so the array closes on the same line.
    bool first_body = true;
    for (const auto& [name, body] : shapes.bodies) {
        out << (first_body ? "\n" : ",\n") << "    {\"name\": " << autoplay::json_string(name)
            << ", \"anchor_point\": " << pair(body.anchor_point.x, body.anchor_point.y)
            << ", \"fixtures\": [";
        for (std::size_t i = 0; i < body.fixtures.size(); ++i) {
            out << (i ? "," : "") << "\n      " << fixture_json(body.fixtures[i]);
        }
        // A body without fixtures closes its array directly, giving "[]" instead of a bracket on a
        // line of its own.
        out << (body.fixtures.empty() ? "]}" : "\n    ]}");
        first_body = false;
    }
    out << (first_body ? "]\n}\n" : "\n  ]\n}\n");
    return out.str();
}

std::string colour(const float (&c)[4]) {
    return "[" + number(c[0]) + ", " + number(c[1]) + ", " + number(c[2]) + ", " + number(c[3]) +
           "]";
}

// Takes the name twice: `file` is what the user typed and is echoed in the output, `path` is the
// resolved location to load. Creating a real particle system means that the reported values and
// texture are those the engine ends up with, not the raw plist entries.
std::string particles_json(const std::string& file, const std::string& path) {
    const engine::Ptr<engine::ParticleSystem> system = engine::ParticleSystem::create(path);
    const engine::ParticleConfig& c = system->config();
    const engine::Texture* texture = system->texture();
    // The embedded picture wins when it decodes; the system names such textures by their data.
    const bool embedded = texture && texture->name().rfind("particle data:", 0) == 0;
    // The order of the tests matters. A missing or placeholder texture is reported first, whatever
    // its name; then comes embedded data. After that, a texture named "/assets/spark.png" with a
    // configured file of "spark.png" counts as "file", and a name that does not contain the
    // configured one as "built-in".
    const char* source =
        !texture || texture->is_placeholder() ? "missing"
        : embedded                            ? "embedded"
        : !c.texture_file.empty() && texture->name().find(c.texture_file) != std::string::npos
            ? "file"
            : "built-in";
    std::ostringstream out;
    // Most two-element arrays hold a value and its variance, but gravity and
    // source_position_variance hold x and y, and blend holds the source and destination factors.
    // Sizes fall back to 0 without a texture.
    out << "{\n  \"file\": " << autoplay::json_string(file) << ",\n  \"kind\": \"particles\",\n"
        << "  \"max_particles\": " << c.max_particles << ",\n  \"duration\": " << number(c.duration)
        << ",\n  \"emitter_type\": " << c.emitter_type
        << ",\n  \"emission_rate\": " << number(c.emission_rate())
        << ",\n  \"lifespan\": " << pair(c.lifespan, c.lifespan_variance)
        << ",\n  \"start_color\": " << colour(c.start_color)
        << ",\n  \"start_color_variance\": " << colour(c.start_color_variance)
        << ",\n  \"finish_color\": " << colour(c.finish_color)
        << ",\n  \"finish_color_variance\": " << colour(c.finish_color_variance)
        << ",\n  \"start_size\": " << pair(c.start_size, c.start_size_variance)
        << ",\n  \"finish_size\": " << pair(c.finish_size, c.finish_size_variance)
        << ",\n  \"speed\": " << pair(c.speed, c.speed_variance)
        << ",\n  \"angle\": " << pair(c.angle, c.angle_variance)
        << ",\n  \"gravity\": " << pair(c.gravity.x, c.gravity.y)
        << ",\n  \"radial_acceleration\": " << pair(c.radial_acceleration, c.radial_accel_variance)
        << ",\n  \"tangential_acceleration\": "
        << pair(c.tangential_acceleration, c.tangential_accel_variance)
        << ",\n  \"source_position_variance\": "
        << pair(c.source_position_variance.x, c.source_position_variance.y)
        << ",\n  \"max_radius\": " << pair(c.max_radius, c.max_radius_variance)
        << ",\n  \"min_radius\": " << pair(c.min_radius, c.min_radius_variance)
        << ",\n  \"rotate_per_second\": " << pair(c.rotate_per_second, c.rotate_per_second_variance)
        << ",\n  \"rotation_start\": " << pair(c.rotation_start, c.rotation_start_variance)
        << ",\n  \"rotation_end\": " << pair(c.rotation_end, c.rotation_end_variance)
        << ",\n  \"blend\": [" << c.blend_source << ", " << c.blend_destination << "]"
        << ",\n  \"texture_file\": " << autoplay::json_string(c.texture_file)
        << ",\n  \"texture\": {\"source\": \"" << source
        << "\", \"width\": " << (texture ? texture->width() : 0)
        << ", \"height\": " << (texture ? texture->height() : 0) << "}\n}\n";
    return out.str();
}

// Either sign is enough, so a file with a ratio but no bodies is still taken for a shape file. The
// metadata dictionary is tested before it is used because it may be absent.
bool looks_like_shapes(const engine::PlistDict& root) {
    return root.contains("bodies") ||
           (root.get_dict("metadata") && root.get_dict("metadata")->contains("ptm_ratio"));
}

bool looks_like_particles(const engine::PlistDict& root) {
    // One of these keys is enough, so an incomplete particle file is still recognised and shown
    // with what the engine makes of it.
    for (const char* key : {"maxParticles", "emitterType", "particleLifespan", "textureFileName",
                            "textureImageData"}) {
        if (root.contains(key)) return true;
    }
    return false;
}

}  // namespace

int inspect_file(const std::string& file, std::ostream& out, std::string& error) {
    // A path given on the command line counts from the working folder; a bare asset name is
    // looked up like the game looks it up.
    std::string name = file;
    // If the test fails with an error, the name stays as typed and goes through the asset lookup
    // below.
    if (std::error_code ec; std::filesystem::is_regular_file(file, ec)) {
        name = std::filesystem::absolute(file, ec).lexically_normal().string();
    }
    auto& files = engine::FileUtils::instance();
    const std::optional<std::string> path = files.full_path(name);
    if (!path) {
        error = "inspect: " + file + ": no such file";
        return kInspectUnreadable;
    }
    const std::optional<std::string> text = files.read_file(*path);
    if (!text) {
        error = "inspect: " + file + ": cannot read the file";
        return kInspectUnreadable;
    }
    // The parser gets the name as typed, not the resolved path, for use in its messages; its error
    // is passed on below with only the command prefix added.
    const engine::PlistResult parsed = engine::parse_plist(*text, file);
    if (!parsed) {
        error = "inspect: " + parsed.error();
        return kInspectUnreadable;
    }
    const engine::PlistDict* root = parsed.value().as_dict();
    // Shapes are tried first, so a file with keys of both kinds is reported as a shape file. A
    // root that is not a dictionary fails both tests and ends in the last error.
    if (root && looks_like_shapes(*root)) {
        const std::optional<ShapeFile> shapes = read_shape_file(parsed.value(), file);
        if (!shapes) {
            error = "inspect: " + file + ": a shape file without a usable ratio";
            return kInspectUnreadable;
        }
        out << shapes_json(file, *shapes);
        return 0;
    }
    if (root && looks_like_particles(*root)) {
        out << particles_json(file, *path);
        return 0;
    }
    error = "inspect: " + file + ": neither a shape file nor a particle file";
    return kInspectUnreadable;
}

}  // namespace desktop
