// The shape file loader: what a well-formed file gives, files of the usual shape editors, and
// malformed files, which load what they can and say what they skipped.

#include "game/physics/shape_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/log.h"
#include "engine/services/plist.h"

namespace fs = std::filesystem;

namespace {

// The path is normalised as text only, so the sample need not exist when this constant is
// initialised. The test that reads it checks for the file itself.
const std::string kPinball =
    fs::path(MINDLOFT_SAMPLES_DIR).lexically_normal().string() + "/shapes/pinball-shapes.plist";

// Wraps `root` in the XML header and the plist element. The text goes in unescaped, so callers
// pass ready-made XML, or broken content on purpose.
std::string plist(const std::string& root) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">)" +
           root + "</plist>\n";
}

// Builds a whole shape file around `bodies`, which is any number of body() results joined
// together. The ratio is written with six decimals, so 32 becomes 32.000000, and 0 can be passed
// to get a file the loader must refuse.
std::string shape_file(double ratio, const std::string& bodies) {
    return plist(
        "<dict><key>metadata</key><dict><key>format</key><integer>1</integer>"
        "<key>ptm_ratio</key><real>" +
        std::to_string(ratio) + "</real></dict><key>bodies</key><dict>" + bodies +
        "</dict></dict>");
}

// The numbers all differ from Box2D's own fixture defaults (density 0, friction 0.2, restitution
// 0, category 1, mask 65535, group 0), so a value the loader failed to read shows up as a
// mismatch. The sensor flag differs from its default only when `sensor` is true.
std::string params(bool sensor = false) {
    return std::string(
               "<key>density</key><real>2</real><key>friction</key><real>0.5</real>"
               "<key>restitution</key><real>0.25</real>"
               "<key>filter_categoryBits</key><integer>2</integer>"
               "<key>filter_groupIndex</key><integer>-3</integer>"
               "<key>filter_maskBits</key><integer>65533</integer>"
               "<key>isSensor</key>") +
           (sensor ? "<true/>" : "<false/>");
}

// Points are passed as text such as "{0, 32}" rather than as numbers, so a test can also write a
// vertex that does not parse.
std::string polygon(std::initializer_list<const char*> points) {
    std::string s = "<array>";
    for (const char* p : points) s += std::string("<string>") + p + "</string>";
    return s + "</array>";
}

// A square of 32 points with its lower left corner at (x, 0), listed anticlockwise. It measures 1
// m a side at ratio 32 and 0.5 m at ratio 64. The four strings are named locals because polygon()
// takes bare character pointers, which must stay valid until it returns.
std::string square(int x = 0) {
    const std::string a = "{" + std::to_string(x) + ", 0}";
    const std::string b = "{" + std::to_string(x + 32) + ", 0}";
    const std::string c = "{" + std::to_string(x + 32) + ", 32}";
    const std::string d = "{" + std::to_string(x) + ", 32}";
    return polygon({a.c_str(), b.c_str(), c.c_str(), d.c_str()});
}

// `fixtures` is a run of dictionaries, one for each entry of the array. Another `anchor` replaces
// the whole key and value pair, not just the point.
std::string body(const std::string& name, const std::string& fixtures,
                 const std::string& anchor = "<key>anchorpoint</key><string>{0.5, 0.5}</string>") {
    return "<key>" + name + "</key><dict>" + anchor + "<key>fixtures</key><array>" + fixtures +
           "</array></dict>";
}

// Several polygons joined in `polygons` make one fixture entry in the file, yet each of them
// becomes a Box2D fixture of its own. `extra` replaces the whole parameter block, which lets a
// test leave out or spoil a single key.
std::string polygon_fixture(const std::string& polygons, const std::string& extra = params()) {
    return "<dict>" + extra +
           "<key>fixture_type</key><string>POLYGON</string>"
           "<key>polygons</key><array>" +
           polygons + "</array></dict>";
}

// `radius` is a complete XML element, so a test can give it the wrong type, while `position` is
// only the text inside a string element. Circles made here are sensors, which tells them apart
// from the polygons.
std::string circle_fixture(const std::string& radius, const std::string& position) {
    return "<dict>" + params(true) +
           "<key>fixture_type</key><string>CIRCLE</string>"
           "<key>circle</key><dict><key>radius</key>" +
           radius + "<key>position</key><string>" + position + "</string></dict></dict>";
}

// Each test writes its files into a directory of its own and loads them through the shared cache.
// That cache outlives the test, so it is cleared both before and after; otherwise shapes and the
// ratio would leak from one test into the next.
class ShapeCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ShapeCache::sharedShapeCache()->clear();
        // The process id keeps runs of the suite from two build trees apart.
        dir_ = fs::path(testing::TempDir()) / ("shape_cache_test-" + std::to_string(getpid())) /
               testing::UnitTest::GetInstance()->current_test_info()->name();
        // Process ids get reused, so a directory left by an earlier run may be there already; it
        // is emptied before it is made again.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { ShapeCache::sharedShapeCache()->clear(); }

    std::string write(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the loader opens it.
        std::ofstream(p) << text;
        return p.string();
    }

    /// Loads `text` as a file and returns what was logged.
    std::string load_logged(const std::string& name, const std::string& text, bool* ok = nullptr) {
        const std::string path = write(name, text);
        // Googletest allows one stderr capture at a time, so load_logged must not be called while
        // a test is capturing for itself.
        testing::internal::CaptureStderr();
        const bool loaded = ShapeCache::sharedShapeCache()->addShapesWithFile(path);
        if (ok) *ok = loaded;
        return testing::internal::GetCapturedStderr();
    }

    // Without gravity, bodies stay at the origin unless something is wrong with them. The world
    // also owns each body a test makes and frees them when the fixture goes.
    b2World world{b2Vec2(0, 0)};

    // Makes a new body at the origin on each call and ignores whether the shape was found. For an
    // unknown name the body comes back without fixtures, which tests detect by counting.
    b2Body* body_with(const std::string& shape) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        b2Body* b = world.CreateBody(&def);
        ShapeCache::sharedShapeCache()->addFixturesToBody(b, shape);
        return b;
    }

    // Box2D keeps a body's fixtures as a linked list without a public count, so they are counted
    // by walking it.
    static int fixtures_of(b2Body* b) {
        int n = 0;
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) ++n;
        return n;
    }

    fs::path dir_;
};

TEST_F(ShapeCacheTest, PolygonsAndCirclesBecomeFixturesInMetres) {
    const std::string text =
        shape_file(32, body("bar", polygon_fixture(polygon({"{0, 0}", "{64, 32}", "{0, 32}"}) +
                                                   square(100) + square(200))) +
                           body("ball", circle_fixture("<real>16</real>", "{32, 0}")));
    const std::string log = load_logged("bar.plist", text);
    EXPECT_NE(log.find("ptmRatio = 32.000000"), std::string::npos) << log;

    b2Body* bar = body_with("bar");
    ASSERT_EQ(fixtures_of(bar), 3);  // one entry with three polygons
    bool found_vertex = false;
    for (b2Fixture* f = bar->GetFixtureList(); f; f = f->GetNext()) {
        SCOPED_TRACE("fixture");
        EXPECT_FLOAT_EQ(f->GetFriction(), 0.5f);
        EXPECT_FLOAT_EQ(f->GetDensity(), 2.0f);
        EXPECT_FLOAT_EQ(f->GetRestitution(), 0.25f);
        EXPECT_FALSE(f->IsSensor());
        EXPECT_EQ(f->GetFilterData().categoryBits, 2);
        EXPECT_EQ(f->GetFilterData().maskBits, 65533);
        EXPECT_EQ(f->GetFilterData().groupIndex, -3);
        // The type is asserted before the downcast, since static_cast would not notice a circle
        // here.
        ASSERT_EQ(f->GetType(), b2Shape::e_polygon);
        const auto* shape = static_cast<const b2PolygonShape*>(f->GetShape());
        EXPECT_FLOAT_EQ(shape->m_radius, b2_polygonRadius);
        for (int i = 0; i < shape->m_count; ++i) {
            // Any position in the list will do, because Box2D builds a hull from the points and
            // may reorder them. Exact comparison works since 64/32 and 32/32 have no rounding
            // error.
            found_vertex |= shape->m_vertices[i] == b2Vec2(2, 1);
        }
    }
    EXPECT_TRUE(found_vertex) << "{64, 32} at ratio 32 is (2, 1) m";

    b2Body* ball = body_with("ball");
    ASSERT_EQ(fixtures_of(ball), 1);
    b2Fixture* f = ball->GetFixtureList();
    ASSERT_EQ(f->GetType(), b2Shape::e_circle);
    const auto* circle = static_cast<const b2CircleShape*>(f->GetShape());
    // 16 points at ratio 32 is 0.5 m, and the position {32, 0} becomes (1, 0) m in the same way.
    EXPECT_FLOAT_EQ(circle->m_radius, 0.5f);
    EXPECT_EQ(circle->m_p, b2Vec2(1, 0));
    EXPECT_TRUE(f->IsSensor());

    EXPECT_EQ(ShapeCache::sharedShapeCache()->anchorPointForShape("ball"),
              engine::Vec2(0.5f, 0.5f));
    // Several bodies can take the same shape, each with its own fixtures.
    EXPECT_EQ(fixtures_of(body_with("bar")), 3);
    // The first body still has its three fixtures, so filling the second one neither moved nor
    // added to them.
    EXPECT_EQ(fixtures_of(bar), 3);
}

TEST_F(ShapeCacheTest, TheLastFileGivesTheRatioAndShapesOfBothStay) {
    ShapeCache& cache = *ShapeCache::sharedShapeCache();
    load_logged("one.plist", shape_file(32, body("first", polygon_fixture(square())) +
                                                body("shared", polygon_fixture(square()))));
    load_logged("two.plist",
                shape_file(64, body("second", polygon_fixture(square())) +
                                   body("shared", polygon_fixture(square() + square(64)))));
    // The second file's ratio replaces the first one's 32.
    EXPECT_FLOAT_EQ(cache.ptmRatio(), 64.0f);
    EXPECT_EQ(fixtures_of(body_with("first")), 1);
    EXPECT_EQ(fixtures_of(body_with("second")), 1);
    // A name loaded again is replaced by the later file's definition, read at its ratio.
    b2Body* shared = body_with("shared");
    // "shared" has one square in the first file and two in the second. Merging the definitions
    // would give three fixtures, and keeping the earlier one would give one.
    ASSERT_EQ(fixtures_of(shared), 2);
    const auto* a =
        static_cast<const b2PolygonShape*>(cache.shape("first")->fixtures[0].shape.get());
    const auto* b =
        static_cast<const b2PolygonShape*>(cache.shape("second")->fixtures[0].shape.get());
    // Both shapes come from the same 32 point square, so their sizes show which ratio each was
    // converted with. Bounding boxes avoid depending on vertex order.
    b2AABB box_a, box_b;
    a->ComputeAABB(&box_a, b2Transform(b2Vec2_zero, b2Rot(0)), 0);
    b->ComputeAABB(&box_b, b2Transform(b2Vec2_zero, b2Rot(0)), 0);
    // 32 points at ratio 32 is 1 m, and at ratio 64 it is 0.5 m. ComputeAABB widens a polygon's
    // box by its skin radius, so that is added to both expected values.
    EXPECT_NEAR(box_a.upperBound.x, 1.0f + b2_polygonRadius, 1e-5);
    EXPECT_NEAR(box_b.upperBound.x, 0.5f + b2_polygonRadius, 1e-5);
}

// Each malformed file loads without crashing, keeps what it can use, and says in one line per
// problem which file and body it skipped something of.
TEST_F(ShapeCacheTest, MalformedFilesLoadWhatTheyCanAndSayWhatTheySkipped) {
    struct Case {
        const char* what;
        std::string bodies;
        int fixtures;         // fixtures the body "b" gets
        const char* message;  // part of the log line
    };
    // Spans x = 300 to 332. Placed after a bad polygon or fixture, it shows that loading goes on
    // past the fault.
    const std::string good = square(300);
    // A count of 1 means either that the good square survived a skipped neighbour, or that a bad
    // parameter left its fixture in place. The rows with 0 hold nothing but a faulty circle.
    // Messages number polygons, vertices and fixtures from 1, so "{x, 0}" in second place is
    // "vertex 2". Nine vertices is one more than Box2D's usual limit of 8, and 70000 exceeds the
    // 65535 that fits in 16 bits. That category row appends a second filter_categoryBits after the
    // one from params(), so it depends on the later value being the one read.
    const Case cases[] = {
        {"a polygon with two vertices", polygon_fixture(polygon({"{0, 0}", "{32, 0}"}) + good), 1,
         "polygon 1 has 2 vertices"},
        {"a polygon with nine vertices",
         polygon_fixture(polygon({"{0, 0}", "{10, -5}", "{20, -6}", "{30, -5}", "{40, 0}",
                                  "{40, 20}", "{30, 30}", "{10, 30}", "{0, 20}"}) +
                         good),
         1, "polygon 1 has 9 vertices"},
        {"a polygon on a line", polygon_fixture(polygon({"{0, 0}", "{16, 16}", "{32, 32}"}) + good),
         1, "no area"},
        {"a polygon whose vertices coincide",
         polygon_fixture(polygon({"{5, 5}", "{5, 5}", "{5, 5.01}", "{5.01, 5}"}) + good), 1,
         "no area"},
        {"a vertex that is no number",
         polygon_fixture(polygon({"{0, 0}", "{x, 0}", "{0, 32}"}) + good), 1,
         "vertex 2 is not a point"},
        // Single precision at that size left Box2D no hull, and it aborted (found by fuzzing).
        {"a vertex far beyond any screen",
         polygon_fixture(
             polygon({"{-400, -262}", "{-192, -5555555555555555555555555555555555555.5}",
                      "{-384, 262}"}) +
             good),
         1, "vertex 2 is not a point"},
        {"a vertex that is no string",
         polygon_fixture("<array><string>{0, 0}</string><integer>3</integer>"
                         "<string>{0, 32}</string></array>" +
                         good),
         1, "vertex 2 is not a point"},
        {"a polygon that is no array", polygon_fixture("<string>{0, 0}</string>" + good), 1,
         "polygon 1 is not an array"},
        {"polygons that are no array",
         "<dict>" + params() +
             "<key>fixture_type</key><string>POLYGON</string>"
             "<key>polygons</key><string>none</string></dict>" +
             polygon_fixture(good),
         1, "\"polygons\" is not an array"},
        {"a fixture without its type",
         "<dict>" + params() + "<key>polygons</key><array>" + good + "</array></dict>" +
             polygon_fixture(good),
         1, "no \"fixture_type\""},
        {"an unknown fixture type",
         "<dict>" + params() + "<key>fixture_type</key><string>CHAIN</string></dict>" +
             polygon_fixture(good),
         1, "fixture type \"CHAIN\""},
        {"a circle without a radius",
         "<dict>" + params() +
             "<key>fixture_type</key><string>CIRCLE</string><key>circle</key>"
             "<dict><key>position</key><string>{0, 0}</string></dict></dict>",
         0, "no positive \"radius\""},
        {"a circle radius of the wrong type", circle_fixture("<string>16</string>", "{0, 0}"), 0,
         "no positive \"radius\""},
        {"a circle position that is no point", circle_fixture("<real>16</real>", "{1; 2}"), 0,
         "\"position\" is not a point"},
        {"a friction of the wrong type (the default stands in)",
         polygon_fixture(good,
                         "<key>friction</key><string>slippery</string>"
                         "<key>density</key><real>1</real>"
                         "<key>restitution</key><real>0</real>"
                         "<key>filter_categoryBits</key><integer>1</integer>"
                         "<key>filter_maskBits</key><integer>65535</integer>"
                         "<key>filter_groupIndex</key><integer>0</integer>"
                         "<key>isSensor</key><false/>"),
         1, "\"friction\" is not a number"},
        {"a missing sensor flag (the default stands in)",
         polygon_fixture(good,
                         "<key>friction</key><real>1</real>"
                         "<key>density</key><real>1</real>"
                         "<key>restitution</key><real>0</real>"
                         "<key>filter_categoryBits</key><integer>1</integer>"
                         "<key>filter_maskBits</key><integer>65535</integer>"
                         "<key>filter_groupIndex</key><integer>0</integer>"),
         1, "no \"isSensor\""},
        {"a category beyond 16 bits",
         polygon_fixture(good, params() + "<key>filter_categoryBits</key><integer>70000</integer>"),
         1, "\"filter_categoryBits\" is not a whole number"},
        {"a fixture that is no dictionary", "<string>fixture</string>" + polygon_fixture(good), 1,
         "fixture 1: not a dictionary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row uses the same file and body names, so without this a shape from the previous
        // row could satisfy the counts.
        ShapeCache::sharedShapeCache()->clear();
        // Starts as false, so that a true result has to come from the loader.
        bool ok = false;
        // The body "fine" is the control: it shares the file with the faulty one, and must load
        // whole and go unmentioned in the log.
        const std::string log = load_logged(
            "bad.plist", shape_file(32, body("b", c.bodies) + body("fine", polygon_fixture(good))),
            &ok);
        // Skipping parts still counts as success; the loader returns false only for files it
        // cannot use at all.
        EXPECT_TRUE(ok);
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        // The message must name both the file and the body, so that a skipped part can be traced.
        EXPECT_NE(log.find("bad.plist: body \"b\""), std::string::npos) << log;
        EXPECT_EQ(log.find("body \"fine\""), std::string::npos) << log;
        EXPECT_EQ(fixtures_of(body_with("b")), c.fixtures);
        EXPECT_EQ(fixtures_of(body_with("fine")), 1);
    }
}

// Files that once brought the game down, kept as fuzzing found them.
TEST_F(ShapeCacheTest, DamagedFilesFoundByFuzzingLoadWhatTheyCan) {
    std::ifstream in(MINDLOFT_SOURCE_DIR
                     "/tests/physics/data/fuzz/vertex-beyond-float-range.plist");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that failed to open also gives empty text, so the test stops here instead of blaming
    // the loader.
    ASSERT_FALSE(text.empty());
    bool ok = false;
    const std::string log = load_logged("found.plist", text, &ok);
    EXPECT_TRUE(ok) << log;
    // Three polygons each with a vertex out of range are skipped; the fourth is sound.
    b2Body* panel = body_with("Phase_3_panel");
    EXPECT_EQ(fixtures_of(panel), 1);
    // A damaged hull could load and still give the body a mass or centre that is not finite.
    // Stepping the world brings that out in the position, which is checked next.
    for (int step = 0; step < 10; ++step) world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_TRUE(std::isfinite(panel->GetPosition().y));
}

TEST_F(ShapeCacheTest, FilesThatCannotBeUsedLeaveTheCacheAsItWas) {
    ShapeCache& cache = *ShapeCache::sharedShapeCache();
    // One good file comes first, so there is a ratio and a shape that the failed loads could
    // disturb.
    load_logged("good.plist", shape_file(32, body("kept", polygon_fixture(square()))));
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // A ratio of zero cannot be used to convert points to metres. Its file also holds a sound
    // body, "lost", which shows that nothing is stored before the ratio has been accepted. For
    // text that is no property list, only the file name is looked for in the log.
    const Case cases[] = {
        {"no ratio", plist("<dict><key>metadata</key><dict/><key>bodies</key><dict/></dict>"),
         "ptm_ratio"},
        {"a ratio of zero", shape_file(0, body("lost", polygon_fixture(square()))), "ptm_ratio"},
        {"a root that is an array", plist("<array/>"), "root is not a dictionary"},
        {"text that is no property list", "not a plist at all", "bad.plist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as true, so that a false result has to come from the loader.
        bool ok = true;
        const std::string log = load_logged("bad.plist", c.text, &ok);
        EXPECT_FALSE(ok);
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        // The cache is not cleared between rows, so the ratio and "kept" must survive all the
        // failed loads in turn.
        EXPECT_FLOAT_EQ(cache.ptmRatio(), 32.0f);
        EXPECT_NE(cache.shape("kept"), nullptr);
        EXPECT_EQ(cache.shape("lost"), nullptr);
    }
    // Captured by hand, because load_logged would create the file that has to be missing.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cache.addShapesWithFile((dir_ / "missing.plist").string()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.plist"), std::string::npos);
}

TEST_F(ShapeCacheTest, AnUnknownShapeNameAddsNothing) {
    load_logged("good.plist", shape_file(32, body("kept", polygon_fixture(square()))));
    // One capture spans the three calls below: an unknown shape for a body, an unknown shape for
    // an anchor, and a null body.
    testing::internal::CaptureStderr();
    b2Body* b = body_with("Phase_3_panle");
    const engine::Vec2 anchor = ShapeCache::sharedShapeCache()->anchorPointForShape("nothing");
    // "kept" is loaded, so the missing body alone accounts for the false result.
    const bool without_body = ShapeCache::sharedShapeCache()->addFixturesToBody(nullptr, "kept");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fixtures_of(b), 0);
    // An unknown name gives (0, 0), which a caller cannot tell from a shape whose anchor really is
    // at the origin.
    EXPECT_EQ(anchor, engine::Vec2(0, 0));
    EXPECT_NE(log.find("no shape named \"Phase_3_panle\""), std::string::npos) << log;
    EXPECT_FALSE(without_body);
}

TEST_F(ShapeCacheTest, ReadsAShapeEditorFileAsItsEditorMeantIt) {
    // Without the sample a local run skips the test, while a run with CI set fails. FAIL returns
    // from the test, so the skip is not reached in that case.
    if (!fs::exists(kPinball)) {
        if (std::getenv("CI")) FAIL() << "sample file missing in CI: " << kPinball;
        GTEST_SKIP() << "sample file not found: " << kPinball;
    }
    testing::internal::CaptureStderr();
    ShapeCache& cache = *ShapeCache::sharedShapeCache();
    cache.clear();
    ASSERT_TRUE(cache.addShapesWithFile(kPinball));
    const std::string loaded = testing::internal::GetCapturedStderr();
    // The whole log is compared, so a message about any skipped part fails the test.
    EXPECT_EQ(loaded, "physics: ptmRatio = 240.000000\n") << "nothing skipped";
    EXPECT_FLOAT_EQ(cache.ptmRatio(), 240.0f);

    // Read a second time, straight into a ShapeFile, because the totals below need to go through
    // all the bodies in the file.
    const std::optional<ShapeFile> file = load_shape_file(kPinball);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->bodies.size(), 8u);
    std::size_t total = 0;
    for (const auto& [name, def] : file->bodies) total += def.fixtures.size();
    EXPECT_EQ(total, 39u);
    // Goes through the cache and a real body, unlike the totals above, which count definitions
    // only.
    EXPECT_EQ(fixtures_of(body_with("table-bottom")), 14);

    const BodyDef* ball = cache.shape("ball");
    ASSERT_NE(ball, nullptr);
    ASSERT_EQ(ball->fixtures.size(), 1u);
    ASSERT_EQ(ball->fixtures[0].shape->GetType(), b2Shape::e_circle);
    const auto* circle = static_cast<const b2CircleShape*>(ball->fixtures[0].shape.get());
    // At ratio 240 this radius is about 15.855 points.
    EXPECT_NEAR(circle->m_radius, 0.066062, 1e-6);
    EXPECT_EQ(circle->m_p, b2Vec2(0, 0));

    const BodyDef* top = cache.shape("table-top");
    ASSERT_NE(top, nullptr);
    ASSERT_FALSE(top->fixtures.empty());
    const auto* first = static_cast<const b2PolygonShape*>(top->fixtures[0].shape.get());
    bool found = false;
    for (int i = 0; i < first->m_count; ++i) {
        // Adding 1.054167 compares y with -1.054167: 649.5 / 240 = 2.70625 and -253 / 240 ≈
        // -1.054167. The tolerance is needed because these quotients are rounded, and all vertices
        // are searched because the hull may reorder them.
        found |= std::abs(first->m_vertices[i].x - 2.706250f) < 1e-5f &&
                 std::abs(first->m_vertices[i].y + 1.054167f) < 1e-5f;
    }
    EXPECT_TRUE(found) << "{ 649.500,-253.000 } is (2.706250, -1.054167) m";
}

}  // namespace
