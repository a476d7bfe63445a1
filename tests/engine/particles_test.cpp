/*
 * Checks particle systems from the plist file to the drawn quad: reading keys, choosing a texture,
 * emission, motion and drawing, and then a snowfall emitter. Helpers build pictures, pack them as
 * gzip, zlib or plain base64 and write them into particle files in a scratch folder. Most scene
 * tests hand a system to run(), advance the harness by steps of 1/60 s, and then read particles()
 * or draw into a recording renderer. The Director and the record of files already read outlive a
 * single test, so the fixture clears the record before a test and resets the Director after it.
 */
#include "engine/scene/particles.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/base/log.h"
#include "engine/director/director.h"
#include "engine/scene/renderer.h"
#include "support/harness.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name) {
    return std::string(MINDLOFT_SOURCE_DIR) + "/tests/engine/data/particles/" + name;
}

// A fresh folder per test for files the test writes.
fs::path scratch_dir() {
    // current_test_info() is null outside a running test, so this helper must be called from a
    // test body or its fixture, not from a static initialiser.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterised tests carry a '/' in their names, which would otherwise turn into extra folder
    // levels.
    std::replace(name.begin(), name.end(), '/', '_');
    // The process id keeps runs of the suite from two build trees apart.
    fs::path dir =
        fs::path(testing::TempDir()) / ("particles_test-" + std::to_string(getpid())) / name;
    // Clears what a repeated run in the same process left behind. A second call within one test
    // also wipes the files of the first, so a test takes its folder once and keeps the path.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Reads in binary mode so that picture bytes come back unchanged. A file that can't be opened
// gives an empty string, not an error.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const fs::path& p, const std::string& bytes) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete on disk before a particle system opens it.
    std::ofstream(p, std::ios::binary) << bytes;
}

// PNG bytes of a w x h picture of one colour, written by SDL_image.
std::string png_bytes(const fs::path& dir, int w, int h, Color4B c) {
    // RGBA32 means the bytes lie in memory as r, g, b, a on either byte order, the same order in
    // which pixel() reads a texture back.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    EXPECT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
    const fs::path file = dir / "made.png";
    EXPECT_EQ(IMG_SavePNG(s, file.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
    std::string bytes = read_all(file);
    // The bytes are returned in memory and the file goes away, so the folder holds just what the
    // test itself writes there and the next call can reuse the name.
    fs::remove(file);
    return bytes;
}

std::string zlib_compress(const std::string& in) {
    // compressBound gives the worst-case length. compress2 takes size as the capacity and
    // overwrites it with the length used, which the resize below trims to; without that the data
    // would end in stray zero bytes.
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    std::string out(size, '\0');
    // Helpers that return a value use EXPECT: the ASSERT macros contain a bare return and compile
    // only in functions returning void.
    EXPECT_EQ(
        compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()), 9),
        Z_OK);
    out.resize(size);
    return out;
}

std::string gzip_compress(const std::string& in) {
    // Zeroing the struct leaves the allocator pointers null, which tells zlib to use its own
    // allocator.
    z_stream zs{};
    // 15 is the largest window (32 KB) and the added 16 asks for a gzip header and trailer in
    // place of the zlib ones. This is what makes the output differ in kind from zlib_compress.
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The buffer must hold the whole result, because deflate is called once with Z_FINISH and
    // reports Z_STREAM_END only if everything fitted.
    std::string out(deflateBound(&zs, static_cast<uLong>(in.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Packs three bytes into four characters of six bits: "Man" is 0x4D616E, which splits into 19, 22,
// 5, 46 and gives "TWFu". Empty input gives an empty string.
std::string base64(const std::string& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size, not i < size - 2, because the unsigned subtraction would wrap round
    // for inputs shorter than two bytes.
    for (; i + 2 < in.size(); i += 3) {
        // The casts to unsigned char matter: a plain char of 0x80 or more may be negative and its
        // sign bits would spill over the other two bytes.
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                           (static_cast<unsigned char>(in[i + 1]) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
        // A wrapped line is 76 characters and a newline, 77 in all, so the remainder is 76 just
        // when a line is full: at size 76, then at 153. 76 is a multiple of 4, so a check per
        // group can't step over it. Data over 57 bytes thus contains newlines that the reader has
        // to skip.
        if (out.size() % 77 == 76) out += '\n';  // tools wrap long data
    }
    // One byte is left over: "M" gives 19 and 16, so "TQ==".
    if (i + 1 == in.size()) {
        const unsigned v = static_cast<unsigned char>(in[i]) << 16;
        out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        // Two bytes are left over: "Ma" gives 19, 22 and 4, so "TWE=".
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                           (static_cast<unsigned char>(in[i + 1]) << 8);
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
    return out;
}

// A small particle file naming a texture and optionally embedding one.
std::string particle_file(const std::string& texture_name, const std::string& image_data) {
    // The arguments go into the XML as they are, without escaping, so they must not contain '<' or
    // '&'. Base64 text and the file names used here don't.
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "<key>maxParticles</key><integer>10</integer>\n"
        "<key>textureFileName</key><string>" +
        texture_name + "</string>\n";
    // Empty data leaves the key out altogether, which is a different input from a key with an
    // empty string.
    if (!image_data.empty()) {
        s += "<key>textureImageData</key><string>" + image_data + "</string>\n";
    }
    return s + "</dict>\n</plist>\n";
}

Color4B pixel(const Texture& t, int x, int y) {
    // Assumes four bytes per pixel and checks no bounds, so x and y must lie inside the picture.
    const std::uint8_t* p = t.image().row(y) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

// The arguments of one draw_texture call, apart from the source rectangle. The texture pointer
// does not own its target, so compare it while the particle system that holds the texture is
// alive.
struct DrawCall {
    Texture* texture;
    Size dest;
    AffineTransform world;
    Color4B tint;
    BlendMode blend;
};

class RecordingRenderer : public Renderer {
  public:
    void draw_texture(Texture& texture, const Rect&, const Size& dest, const AffineTransform& world,
                      Color4B tint, BlendMode blend) override {
        // Calls are kept in drawing order. Fills and segments are swallowed below, so an empty
        // list means that no textured quad was drawn, not that the renderer was left alone.
        calls.push_back({&texture, dest, world, tint, blend});
    }
    void fill_rect(const Size&, const AffineTransform&, Color4B) override {}
    void draw_segment(Vec2, Vec2, float, const AffineTransform&, Color4B) override {}
    std::vector<DrawCall> calls;
};

// Silences the expected log lines of tests that provoke them.
struct QuietLog {
    QuietLog() { set_log_enabled(false); }
    // Switches logging on without regard to its earlier state, so an inner guard would end the
    // silence of an outer one. Tests that capture stderr and look for log lines must not hold this
    // guard.
    ~QuietLog() { set_log_enabled(true); }
};

// A burst that emits for 0.1 s: ten particles flying out in all directions.
ParticleConfig burst_config() {
    // The rate is max_particles / lifespan = 50 / 0.5 = 100 per second, and 0.1 s of it makes ten.
    // Because a life outlasts the emission, no particle dies before the last is born, so the peak
    // count equals the number emitted.
    ParticleConfig c;
    c.max_particles = 50;
    c.duration = 0.1f;
    c.lifespan = 0.5f;  // 100 particles per second
    c.speed = 100;
    // The variance reaches to both sides of the angle, so 180 covers the full circle.
    c.angle_variance = 180;
    return c;
}

// One particle at a time, long lived, no randomness: for checking the motion exactly.
ParticleConfig single_config() {
    // Angle 0 points along +x. The ten-second life outlasts the tests that keep it, the longest
    // running 300 steps or 5 s, so they follow one and the same particle. Exact results rely on
    // the variances in ParticleConfig being zero by default.
    ParticleConfig c;
    c.max_particles = 1;
    c.lifespan = 10;
    c.angle = 0;
    return c;
}

class ParticleTest : public testing::Test {
  protected:
    // Files such as malformed.plist are used by more than one test. With the record kept, the
    // later test would get no log line and its line count would fail, depending on test order.
    void SetUp() override { ParticleSystem::forget_read_files(); }
    void TearDown() override { Director::instance().reset(); }

    // Puts a system into a freshly running scene, where its updates run.
    template <class T>
    T* run(Ptr<T> system) {
        // The returned pointer does not own the system: once the parameter is gone, the running
        // scene keeps it alive unless the caller holds a Ptr of its own. Treat the pointer as
        // ended when another scene is run or the Director is reset.
        auto scene = Scene::create();
        scene->add_child(system);
        h.run(scene);
        return system.get();
    }

    test::Harness h;
};

}  // namespace

// --- Reading particle files ----------------------------------------------------------------------

TEST_F(ParticleTest, ReadsEveryKeyWrittenAsIntegerOrReal) {
    QuietLog quiet;  // spark.png does not exist
    auto ps = ParticleSystem::create(fixture("all_keys.plist"));
    const ParticleConfig& c = ps->config();
    EXPECT_EQ(c.max_particles, 120);
    EXPECT_FLOAT_EQ(c.duration, 0.25f);
    EXPECT_EQ(c.emitter_type, 1);
    EXPECT_FLOAT_EQ(c.lifespan, 1.5f);
    EXPECT_FLOAT_EQ(c.lifespan_variance, 0.25f);
    const float start[4] = {0.9f, 0.8f, 0.7f, 1}, start_var[4] = {0.1f, 0.2f, 0.3f, 0};
    const float finish[4] = {0.4f, 0.3f, 0.2f, 0.5f}, finish_var[4] = {0.05f, 0.06f, 0.07f, 0.08f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(c.start_color[i], start[i]) << i;
        EXPECT_FLOAT_EQ(c.start_color_variance[i], start_var[i]) << i;
        EXPECT_FLOAT_EQ(c.finish_color[i], finish[i]) << i;
        EXPECT_FLOAT_EQ(c.finish_color_variance[i], finish_var[i]) << i;
    }
    EXPECT_FLOAT_EQ(c.start_size, 32);
    EXPECT_FLOAT_EQ(c.start_size_variance, 4.5f);
    EXPECT_FLOAT_EQ(c.finish_size, 8);
    EXPECT_FLOAT_EQ(c.finish_size_variance, 2);
    EXPECT_FLOAT_EQ(c.speed, 150);
    EXPECT_FLOAT_EQ(c.speed_variance, 25.5f);
    EXPECT_FLOAT_EQ(c.angle, 45);
    EXPECT_FLOAT_EQ(c.angle_variance, 360);
    EXPECT_FLOAT_EQ(c.gravity.x, -12.5f);
    EXPECT_FLOAT_EQ(c.gravity.y, -300);
    EXPECT_FLOAT_EQ(c.radial_acceleration, -40);
    EXPECT_FLOAT_EQ(c.radial_accel_variance, 10);
    EXPECT_FLOAT_EQ(c.tangential_acceleration, 20);
    EXPECT_FLOAT_EQ(c.tangential_accel_variance, 5);
    EXPECT_FLOAT_EQ(c.source_position_variance.x, 30);
    EXPECT_FLOAT_EQ(c.source_position_variance.y, 7.5f);
    EXPECT_FLOAT_EQ(c.max_radius, 200);
    EXPECT_FLOAT_EQ(c.max_radius_variance, 15);
    EXPECT_FLOAT_EQ(c.min_radius, 10);
    EXPECT_FLOAT_EQ(c.min_radius_variance, 3);
    EXPECT_FLOAT_EQ(c.rotate_per_second, 90);
    EXPECT_FLOAT_EQ(c.rotate_per_second_variance, 30);
    EXPECT_FLOAT_EQ(c.rotation_start, -45);
    EXPECT_FLOAT_EQ(c.rotation_start_variance, 11);
    EXPECT_FLOAT_EQ(c.rotation_end, 270);
    EXPECT_FLOAT_EQ(c.rotation_end_variance, 12);
    EXPECT_EQ(c.blend_source, 770);
    EXPECT_EQ(c.blend_destination, 1);
    EXPECT_EQ(c.blend_mode(), BlendMode::additive);
    EXPECT_EQ(c.texture_file, "spark.png");
    // No explicit rate is in play here, so it follows from the other keys: 120 particles / 1.5 s
    // of life = 80 per second.
    EXPECT_FLOAT_EQ(c.emission_rate(), 80);
    // "spark.png" is nowhere: the soft dot stands in, not the placeholder.
    ASSERT_NE(ps->texture(), nullptr);
    EXPECT_FALSE(ps->texture()->is_placeholder());
    // A width of 16 is how these tests recognise the built-in dot, which is why the pictures they
    // make have other sizes.
    EXPECT_EQ(ps->texture()->width(), 16);
    EXPECT_TRUE(ps->is_active());
}

// Some designers write numbers as strings; a string that is exactly a number is read as one.
TEST_F(ParticleTest, NumbersWrittenAsStringsAreRead) {
    const fs::path file = scratch_dir() / "strings.plist";
    std::ofstream(file) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                           "<key>maxParticles</key><string>30.000000</string>"
                           "<key>speed</key><string> 12.5 </string>"
                           "<key>angle</key><string>-45</string>"
                           "<key>duration</key><string>soon</string>"
                           "</dict></plist>";
    // Capturing has to start before create(), since the file is read and its problems are logged
    // there.
    testing::internal::CaptureStderr();
    auto ps = ParticleSystem::create(file.string());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ps->config().max_particles, 30);
    EXPECT_FLOAT_EQ(ps->config().speed, 12.5f);
    EXPECT_FLOAT_EQ(ps->config().angle, -45);
    // "soon" is not a number, so duration keeps its default and is named in the log, while the
    // padded " 12.5 " is accepted without a word. The log may contain the file's path, and so the
    // test's name: a test name with "speed" or "duration" in it would disturb these searches.
    EXPECT_FLOAT_EQ(ps->config().duration, ParticleConfig{}.duration);
    EXPECT_NE(log.find("duration"), std::string::npos) << log;
    EXPECT_EQ(log.find("speed"), std::string::npos) << log;
}

// A level starts the same burst many times: a broken file is read and logged once per run.
TEST_F(ParticleTest, ABrokenFileIsReadAndLoggedOnce) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 16; ++i) {
        auto ps = ParticleSystem::create(fixture("malformed.plist"));
        EXPECT_FALSE(ps->is_active());
        auto wrong = ParticleSystem::create(fixture("wrong_kinds.plist"));
        // The values that could be read must still arrive on the later rounds, when nothing is
        // logged any more.
        EXPECT_FLOAT_EQ(wrong->config().lifespan, 0.5f);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    // 32 creations of two files may log two lines in total, one per file. Counting newlines relies
    // on a message taking up a single line.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

TEST_F(ParticleTest, KeysLeftOutKeepTheDefaults) {
    auto* ps = run(ParticleSystem::create(fixture("few_keys.plist")));
    // Starts from a default config and sets the three keys that the file gives, so the comparison
    // follows the defaults if they change.
    ParticleConfig expected;
    expected.max_particles = 40;
    expected.lifespan = 0.5f;
    expected.speed = 100;
    const ParticleConfig& c = ps->config();
    EXPECT_EQ(c.max_particles, expected.max_particles);
    EXPECT_FLOAT_EQ(c.lifespan, expected.lifespan);
    EXPECT_FLOAT_EQ(c.speed, expected.speed);
    EXPECT_EQ(c.duration, expected.duration);
    EXPECT_EQ(c.emitter_type, expected.emitter_type);
    EXPECT_EQ(c.angle, expected.angle);
    EXPECT_EQ(c.start_size, expected.start_size);
    EXPECT_EQ(c.finish_size, expected.finish_size);
    EXPECT_EQ(c.gravity, expected.gravity);
    EXPECT_EQ(c.start_color[3], expected.start_color[3]);
    EXPECT_EQ(c.finish_color[3], expected.finish_color[3]);
    EXPECT_EQ(c.blend_mode(), BlendMode::alpha);
    // No texture named: the built-in soft dot, not the missing-picture placeholder.
    ASSERT_NE(ps->texture(), nullptr);
    EXPECT_FALSE(ps->texture()->is_placeholder());
    EXPECT_EQ(ps->texture()->width(), 16);

    // One second is two full lifetimes, so births and deaths have come into balance and the count
    // stands at the maximum.
    h.steps(60);
    EXPECT_EQ(ps->particle_count(), 40u);  // 80 a second, each living 0.5 s
    EXPECT_TRUE(ps->is_active());          // endless
}

TEST_F(ParticleTest, BrokenFilesGiveAnEmptySystemAndOneLogLine) {
    // Covers a missing file given by path and by bare name, then two fixtures that can't be used
    // as a particle file.
    const std::string files[] = {fixture("no_such_file.plist"), "no_such_file.plist",
                                 fixture("malformed.plist"), fixture("not_a_dict.plist")};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        testing::internal::CaptureStderr();
        // The capture spans both creating the system and starting its scene, so a second complaint
        // from either would raise the line count above one.
        auto* ps = run(ParticleSystem::create(file));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(fs::path(file).filename().string()), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_FALSE(ps->is_active());
        h.steps(30);
        // For a stopped burst reset_system() starts emission again. A system from a broken file
        // must stay inactive and empty even then.
        ps->reset_system();
        h.steps(30);
        EXPECT_EQ(ps->particle_count(), 0u);
        EXPECT_FALSE(ps->is_active());
        RecordingRenderer r;
        Director::instance().draw(r);
        EXPECT_TRUE(r.calls.empty());
    }
}

TEST_F(ParticleTest, ValuesOfTheWrongKindKeepTheirDefaultsAndAreNamed) {
    testing::internal::CaptureStderr();
    auto ps = ParticleSystem::create(fixture("wrong_kinds.plist"));
    const std::string log = testing::internal::GetCapturedStderr();
    // Fallback works key by key: maxParticles and speed return to their defaults while lifespan
    // from the same file is kept. Both bad keys share a single log line, so the count below is one
    // and not two.
    EXPECT_EQ(ps->config().max_particles, ParticleConfig{}.max_particles);
    EXPECT_EQ(ps->config().speed, ParticleConfig{}.speed);
    EXPECT_FLOAT_EQ(ps->config().lifespan, 0.5f);
    EXPECT_NE(log.find("wrong_kinds.plist"), std::string::npos) << log;
    EXPECT_NE(log.find("maxParticles"), std::string::npos) << log;
    EXPECT_NE(log.find("speed"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// --- Embedded and named textures -----------------------------------------------------------------

TEST_F(ParticleTest, EmbeddedPictureDecodesGzipZlibAndPlain) {
    const fs::path dir = scratch_dir();
    struct Case {
        const char* name;
        std::string (*pack)(const std::string&);
    };
    const Case cases[] = {
        {"gzip", gzip_compress},
        {"zlib", zlib_compress},
        {"plain", [](const std::string& s) { return s; }},
    };
    // Gives red values of 10, 50 and 90.
    std::uint8_t shade = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Color4B colour{shade, 200, 30, 255};
        shade += 40;  // each case its own picture, so no case can pass on another's cache entry
        const std::string png = png_bytes(dir, 5, 3, colour);
        const fs::path file = dir / (std::string(c.name) + ".plist");
        // The named file does not exist: the embedded picture must win without a placeholder.
        write_all(file, particle_file("missing_flake.png", base64(c.pack(png))));
        testing::internal::CaptureStderr();
        auto ps = ParticleSystem::create(file.string());
        const std::string log = testing::internal::GetCapturedStderr();
        // An empty log also shows that the missing file was not even asked for, since a failed
        // lookup would be reported.
        EXPECT_TRUE(log.empty()) << log;
        ASSERT_NE(ps->texture(), nullptr);
        EXPECT_FALSE(ps->texture()->is_placeholder());
        // 5 x 3 differs from the 16 pixel dot, so a silent fallback to the dot can't pass.
        EXPECT_EQ(ps->texture()->width(), 5);
        EXPECT_EQ(ps->texture()->height(), 3);
        EXPECT_EQ(pixel(*ps->texture(), 2, 1), colour);
    }
}

TEST_F(ParticleTest, UnreadableEmbeddedPictureFallsBackToTheFileBesideIt) {
    const fs::path dir = scratch_dir();
    // Seven pixels wide, unlike the 4 x 4 picture that gets truncated below and the 16 pixel dot,
    // so the width alone tells which picture was used.
    write_all(dir / "beside.png", png_bytes(dir, 7, 2, {1, 2, 3, 255}));
    // The entries fail at different stages: plain bytes that are no picture, data that unpacks
    // into something that is no picture, a gzip stream cut off after 40 bytes, and text that is
    // not base64.
    const std::string bad_data[] = {
        base64("not a picture at all"),
        base64(zlib_compress("still not a picture")),
        base64(gzip_compress(png_bytes(dir, 4, 4, {9, 9, 9, 255})).substr(0, 40)),  // truncated
        "%%% not base64 %%%",
    };
    int i = 0;
    for (const std::string& data : bad_data) {
        SCOPED_TRACE(i);
        // The trace above copied i before this increment, so its number matches the file name.
        const fs::path file = dir / ("bad" + std::to_string(i++) + ".plist");
        write_all(file, particle_file("beside.png", data));
        testing::internal::CaptureStderr();
        auto ps = ParticleSystem::create(file.string());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(file.string()), std::string::npos) << log;
        ASSERT_NE(ps->texture(), nullptr);
        EXPECT_FALSE(ps->texture()->is_placeholder());
        EXPECT_EQ(ps->texture()->width(), 7);
        EXPECT_EQ(pixel(*ps->texture(), 0, 0), (Color4B{1, 2, 3, 255}));
    }
}

TEST_F(ParticleTest, SameTextureNameWithDifferentDataDoesNotCollide) {
    const fs::path dir = scratch_dir();
    const Color4B red{250, 0, 0, 255}, blue{0, 0, 250, 255};
    for (const auto& [name, colour] : {std::pair{"red", red}, std::pair{"blue", blue}}) {
        // Both files name flake.png but embed different pixels. A cache keyed by that name alone
        // would hand the red picture to the blue system.
        const std::string data = base64(gzip_compress(png_bytes(dir, 2, 2, colour)));
        write_all(dir / (std::string(name) + ".plist"), particle_file("flake.png", data));
    }
    auto a = ParticleSystem::create((dir / "red.plist").string());
    auto b = ParticleSystem::create((dir / "blue.plist").string());
    auto a2 = ParticleSystem::create((dir / "red.plist").string());
    ASSERT_TRUE(a->texture() && b->texture());
    EXPECT_EQ(pixel(*a->texture(), 0, 0), red);
    EXPECT_EQ(pixel(*b->texture(), 0, 0), blue);
    // Compares addresses, not pixels. It means something because a and a2 are both still held, so
    // neither texture can have been freed and its address reused.
    EXPECT_EQ(a->texture(), a2->texture());  // the same file shares one decoded picture
}

// --- Emission ------------------------------------------------------------------------------------

TEST_F(ParticleTest, BurstCreatedStoppedFiresOnResetRunsOutAndRestarts) {
    auto system = ParticleSystem::create(burst_config());
    system->stop_system();  // how bursts are made: stopped, restarted by a scheduled reset
    auto* ps = run(system);
    h.steps(30);
    EXPECT_EQ(ps->particle_count(), 0u);
    EXPECT_FALSE(ps->is_active());

    // The second round shows that a reset also works after a burst has run dry, not just after
    // stop_system().
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ps->reset_system();
        EXPECT_TRUE(ps->is_active());
        std::size_t peak = 0;
        int active_steps = 0;
        for (int i = 0; i < 60; ++i) {
            h.steps(1);
            // Looked at after the step, so the step that ends emission is not counted: 0.1 s is
            // six steps, of which five leave the system active.
            if (ps->is_active()) ++active_steps;
            peak = std::max(peak, ps->particle_count());
        }
        EXPECT_EQ(active_steps, 5);  // emits for 0.1 s: six steps, the sixth ends it
        EXPECT_NEAR(static_cast<double>(peak), 10, 1);  // 100 per second for 0.1 s
        EXPECT_FALSE(ps->is_active());
        EXPECT_EQ(ps->particle_count(), 0u);  // all 0.5 s lives are over after 1 s
    }
}

TEST_F(ParticleTest, ShippedBurstsReleaseTheirWholeLoadAtTheFileEmissionRate) {
    for (const char* file :
         {"StarExplosion.plist", "fullscreen.plist", "New_Event_Complete.plist"}) {
        SCOPED_TRACE(file);
        auto system = ParticleSystem::create(file);
        // These files must carry their own rate. Derived from max_particles / lifespan, the
        // release would be spread over a whole life and would not form a burst.
        ASSERT_GT(system->config().emission_rate_override, 0);
        system->stop_system();
        auto* ps = run(system);
        ps->reset_system();
        std::size_t peak = 0;
        for (int i = 0; i < 60; ++i) {
            h.steps(1);
            peak = std::max(peak, ps->particle_count());
        }
        // One-shot: most of maxParticles are out at once, then the burst runs dry.
        EXPECT_GE(peak, static_cast<std::size_t>(ps->config().max_particles * 0.8));
        EXPECT_FALSE(ps->is_active());
        h.director().running_scene()->remove_all_children();
    }
}

TEST_F(ParticleTest, StopSystemEndsEmissionAndLetsParticlesRunOut) {
    ParticleConfig c = burst_config();
    // A negative duration emits without end. At 100 per second and 0.5 s of life about 50 are
    // alive, which leaves room above the 40 asked for below.
    c.duration = -1;
    auto* ps = run(ParticleSystem::create(c));
    h.steps(60);
    EXPECT_TRUE(ps->is_active());
    const std::size_t live = ps->particle_count();
    EXPECT_GT(live, 40u);
    ps->stop_system();
    EXPECT_FALSE(ps->is_active());
    std::size_t previous = live;
    // 28 steps are 0.467 s, just short of the 0.5 s life, so the particles born last before the
    // stop are still there. The three further steps make 0.517 s and outlast them.
    for (int i = 0; i < 28; ++i) {
        h.steps(1);
        EXPECT_LE(ps->particle_count(), previous);
        previous = ps->particle_count();
    }
    EXPECT_GT(ps->particle_count(), 0u);  // still running out
    h.steps(3);
    EXPECT_EQ(ps->particle_count(), 0u);
}

TEST_F(ParticleTest, PopulationNeverExceedsMaxParticles) {
    // On average max_particles are alive; varied lives make the count swing above that unless
    // the cap holds, both for slow emission and for several births per step.
    const float lifespans[][2] = {{2, 1.9f}, {0.1f, 0.09f}};
    // The first pair emits 20 / 2 = 10 per second, one birth in six steps, with lives from 0.1 to
    // 3.9 s. The second emits 20 / 0.1 = 200 per second, more than three births per step, with
    // lives from 0.01 to 0.19 s.
    for (const auto& [life, variance] : lifespans) {
        SCOPED_TRACE(life);
        ParticleConfig c;
        c.max_particles = 20;
        c.lifespan = life;
        c.lifespan_variance = variance;
        auto* ps = run(ParticleSystem::create(c));
        std::size_t peak = 0;
        for (int i = 0; i < 600; ++i) {
            h.steps(1);
            ASSERT_LE(ps->particle_count(), 20u) << "step " << i;
            peak = std::max(peak, ps->particle_count());
        }
        // The cap must also be reached. Otherwise a system that emitted too little would pass the
        // limit check above.
        EXPECT_EQ(peak, 20u);
    }
}

TEST_F(ParticleTest, SameSeedSameParticlesOtherSeedOthers) {
    ParticleConfig c = burst_config();
    c.duration = -1;
    c.speed_variance = 50;
    c.source_position_variance = {20, 20};
    auto scene = Scene::create();
    auto a = ParticleSystem::create(c);
    auto b = ParticleSystem::create(c);
    auto d = ParticleSystem::create(c);
    // a and b keep the default seed and so must agree bit for bit. The seed is set before the
    // first step, as particles born earlier would have used the old one.
    d->set_random_seed(7);
    scene->add_child(a);
    scene->add_child(b);
    scene->add_child(d);
    h.run(scene);
    h.steps(45);
    // Must stop the test on failure, because the loop indexes b by a's count. It indexes d the
    // same way, which holds because the variances touch speed, angle and position but not the
    // number of births or the length of a life; a lifespan_variance would change that.
    ASSERT_EQ(a->particle_count(), b->particle_count());
    bool differs = false;
    for (std::size_t i = 0; i < a->particle_count(); ++i) {
        EXPECT_EQ(a->particles()[i].pos, b->particles()[i].pos);
        EXPECT_EQ(a->particles()[i].velocity, b->particles()[i].velocity);
        differs = differs || !(a->particles()[i].pos == d->particles()[i].pos);
    }
    EXPECT_TRUE(differs);
}

// --- Motion and looks ----------------------------------------------------------------------------

TEST_F(ParticleTest, GravityModeIntegratesVelocityAndAccelerations) {
    struct Case {
        const char* name;
        void (*setup)(ParticleConfig&);
        Vec2 expected;  // after 1 s, stepwise integration of the accelerations
    };
    // Stepwise, a second of constant acceleration moves by dt^2 * (1 + 2 + ... + 60) = 0.5083 s^2
    // times it; radial acceleration only starts in the second step, once the particle is off the
    // emitter: dt^2 * (1 + ... + 59) = 0.4917 s^2.
    const float k = 1830.0f / 3600.0f, k_radial = 1770.0f / 3600.0f;
    const Case cases[] = {
        {"speed and gravity",
         [](ParticleConfig& c) {
             c.speed = 100;
             c.gravity = {0, -100};
         },
         {100, -100 * k}},
        {"radial acceleration pushes away from the emitter",
         [](ParticleConfig& c) {
             c.angle = 0;
             c.speed = 10;  // off the emitter, so the direction from it is defined
             c.radial_acceleration = 60;
         },
         {10 + 60 * k_radial, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleConfig config = single_config();
        c.setup(config);
        auto* ps = run(ParticleSystem::create(config));
        h.steps(61);  // born in the first step, then 60 steps of motion
        ASSERT_EQ(ps->particle_count(), 1u);
        // The tolerance is tight enough to tell the order of integration: the textbook half of a *
        // t^2 would give -50 for gravity, 0.83 away from the stepwise result.
        EXPECT_NEAR(ps->particles()[0].pos.x, c.expected.x, 0.2f);
        EXPECT_NEAR(ps->particles()[0].pos.y, c.expected.y, 0.2f);
    }

    // Tangential acceleration turns a particle counter-clockwise about the emitter.
    ParticleConfig config = single_config();
    config.speed = 50;
    config.tangential_acceleration = 100;
    auto* ps = run(ParticleSystem::create(config));
    // The particle sets out along +x, so a counter-clockwise push shows up as a growing y.
    h.steps(30);
    ASSERT_EQ(ps->particle_count(), 1u);
    EXPECT_GT(ps->particles()[0].pos.y, 5);
}

TEST_F(ParticleTest, RadialModeTurnsAndShrinksTheRadius) {
    ParticleConfig c = single_config();
    c.emitter_type = 1;
    // The 61 steps are one for birth and one second of motion, half of this life. The radius is
    // then 100 + (0 - 100) * 0.5 = 50 and the angle 90 * 1 = 90 degrees.
    c.lifespan = 2;
    c.max_radius = 100;
    c.min_radius = 0;
    c.rotate_per_second = 90;
    auto* ps = run(ParticleSystem::create(c));
    h.steps(61);
    ASSERT_EQ(ps->particle_count(), 1u);
    EXPECT_NEAR(ps->particles()[0].pos.x, 0, 0.01f);   // turned 90 degrees from +x...
    EXPECT_NEAR(ps->particles()[0].pos.y, 50, 0.01f);  // ...halfway in from 100 to 0
}

TEST_F(ParticleTest, ColourSizeAndRotationFollowTheLifeAndDrawWithNodeOpacity) {
    ParticleConfig c = single_config();
    // With a one-second life, 30 steps after birth stand at exactly one half, so the values are
    // midpoints: red 1 to 0 gives 0.5, size 20 to 40 gives 30, rotation 0 to 90 gives 45.
    c.lifespan = 1;
    const float start[4] = {1, 0, 0, 1}, finish[4] = {0, 0, 1, 0};
    std::copy(start, start + 4, c.start_color);
    std::copy(finish, finish + 4, c.finish_color);
    c.start_size = 20;
    c.finish_size = 40;
    c.rotation_end = 90;
    c.blend_source = 1;
    c.blend_destination = 1;

    auto scene = Scene::create();
    auto layer = Layer::create();
    layer->set_opacity(128);
    auto ps = ParticleSystem::create(c);
    // The quad is later expected to be centred right here, so the test relies on the config's
    // default speed and gravity leaving the particle on the emitter.
    ps->set_position(300, 200);
    layer->add_child(ps);
    scene->add_child(layer);
    h.run(scene);
    h.steps(31);  // half of its one-second life
    ASSERT_EQ(ps->particle_count(), 1u);
    const auto& p = ps->particles()[0];
    EXPECT_NEAR(p.color(0), 0.5f, 1e-4f);
    EXPECT_NEAR(p.color(2), 0.5f, 1e-4f);
    EXPECT_NEAR(p.color(3), 0.5f, 1e-4f);
    EXPECT_NEAR(p.size(), 30, 1e-3f);
    EXPECT_NEAR(p.rotation(), 45, 1e-3f);

    RecordingRenderer r;
    Director::instance().draw(r);
    ASSERT_EQ(r.calls.size(), 1u);
    const DrawCall& call = r.calls[0];
    EXPECT_EQ(call.texture, ps->texture());
    EXPECT_NEAR(call.dest.width, 30, 1e-3f);
    EXPECT_EQ(call.dest.width, call.dest.height);
    EXPECT_EQ(call.blend, BlendMode::additive);
    // Opacity goes into alpha and not into the colour: red stays at 0.5 * 255 = 127.5, while alpha
    // becomes 0.5 * 128 = 64.
    EXPECT_NEAR(call.tint.r, 128, 1);
    EXPECT_EQ(call.tint.g, 0);
    EXPECT_NEAR(call.tint.a, 64, 1);  // half the particle's alpha at the layer's half opacity
    // The quad is centred on the particle, turned 45 degrees clockwise.
    const Vec2 centre = call.world.apply(Vec2{15, 15});
    EXPECT_NEAR(centre.x, 300, 1e-3f);
    EXPECT_NEAR(centre.y, 200, 1e-3f);
    const Vec2 top_left = call.world.apply(Vec2{0, 30});  // y up: top left corner of the quad
    EXPECT_NEAR(top_left.x, 300, 1e-3f);                  // turned clockwise onto the top
    // The corner lies 15 left of and 15 above the centre, at a distance of 15 * sqrt(2) = 21.2.
    // Turning it by 45 degrees clockwise puts it straight above.
    EXPECT_NEAR(top_left.y, 200 + 15 * std::sqrt(2.0f), 1e-3f);

    // A finish size of -1 keeps the start size.
    ParticleConfig same = single_config();
    same.start_size = 12;
    same.finish_size = -1;
    auto* steady = run(ParticleSystem::create(same));
    // 300 steps reach about the middle of the ten-second life. If -1 were blended in as a real
    // size, the result would be near 5.5 and not 12.
    h.steps(300);
    ASSERT_EQ(steady->particle_count(), 1u);
    EXPECT_FLOAT_EQ(steady->particles()[0].size(), 12);
}

TEST_F(ParticleTest, BlendFunctionsMapToBlendModes) {
    struct Case {
        int src, dst;
        BlendMode mode;
    };
    // The pair decides, not one number: source 1 gives alpha with 771, additive with 1 and none
    // with 0.
    const Case cases[] = {
        // Our textures keep straight alpha: a file's premultiplied blend is plain alpha here.
        {1, 771, BlendMode::alpha},  {770, 771, BlendMode::alpha}, {770, 1, BlendMode::additive},
        {1, 1, BlendMode::additive}, {1, 0, BlendMode::none},
    };
    for (const Case& c : cases) {
        ParticleConfig config;
        config.blend_source = c.src;
        config.blend_destination = c.dst;
        EXPECT_EQ(config.blend_mode(), c.mode) << c.src << "/" << c.dst;
    }
}

// --- Snowfall ------------------------------------------------------------------------------------

class SnowfallTest : public ParticleTest {};

TEST_F(SnowfallTest, KeepsASteadyPopulationFallingAtTheSetSpeed) {
    for (const float speed : {80.0f, 40.0f}) {
        SCOPED_TRACE(speed);
        auto snow = Snowfall::create();
        snow->set_position(512, 768);
        snow->set_speed(speed);
        auto* s = run(snow);
        ASSERT_NE(s->texture(), nullptr);
        EXPECT_FALSE(s->texture()->is_placeholder());
        // The slowest flakes need about 16 s (80) or 33 s (40) to cross; then the count holds.
        h.advance(768 / (speed * 0.75) + 2);
        const std::size_t settled = s->particle_count();
        EXPECT_GT(settled, 100u);
        float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f;
        for (int i = 0; i < 600; ++i) {
            h.steps(1);
            // Multiplies before dividing: a settled count of 150 allows 135, whereas 9 / 10 worked
            // out first in integers would be 0 and the check would always hold.
            ASSERT_GE(s->particle_count(), settled * 9 / 10) << "step " << i;
            ASSERT_LE(s->particle_count(), static_cast<std::size_t>(s->config().max_particles));
        }
        EXPECT_TRUE(s->is_active());
        // The flakes move thirty times a second, on the even steps: the odd ones leave them all
        // as they are (how far they get is checked below).
        const auto positions = [&] {
            std::vector<Vec2> at;
            for (const auto& p : s->particles()) at.push_back(p.pos);
            return at;
        };
        int moves = 0;
        for (int i = 0; i < 8; ++i) {
            const std::vector<Vec2> before = positions();
            // Read before stepping, so it is the parity of the step about to run. Eight steps in a
            // row contain four even ones wherever the count starts, hence the four moves expected
            // below.
            const bool even = Director::instance().step_count() % 2 == 0;
            h.steps(1);
            // Vectors of different length are unequal too, so births and deaths count as a change
            // and must also keep to the even steps.
            if (positions() != before) ++moves;
            EXPECT_EQ(positions() != before, even) << "step " << i;
        }
        EXPECT_EQ(moves, 4);

        // Every flake starts on the emitter line: how far it is below it tells how fast it fell.
        double fall = 0;
        std::size_t n = 0;
        for (const auto& p : s->particles()) {
            // Young flakes are left out: moving at 30 Hz makes their distance coarse against a
            // small age, and an age near zero would blow up the quotient.
            if (p.age < 1) continue;
            // Positions are relative to the emitter with y pointing up, so a fallen flake has a
            // negative y: -160 at an age of 2 s is a speed of 80.
            fall += -p.pos.y / p.age;
            ++n;
            min_x = std::min(min_x, p.pos.x);
            max_x = std::max(max_x, p.pos.x);
            min_y = std::min(min_y, p.pos.y);
            EXPECT_LT(std::abs(p.velocity.x), 0.25f * std::abs(p.velocity.y));  // slight drift
        }
        ASSERT_GT(n, 50u);
        // Checks the average, since single flakes differ in speed. Ten per cent allows 72 to 88
        // for the first speed and 36 to 44 for the second.
        EXPECT_NEAR(fall / n, speed, speed * 0.1);
        // Relative to an emitter at x = 512, these limits are x = 112 and x = 912 in the scene. In
        // the same way -768 below a line at y = 768 is y = 0.
        EXPECT_LT(min_x, -400);  // spread over the whole width
        EXPECT_GT(max_x, 400);
        EXPECT_LT(min_y, -768);  // and down past the bottom of the screen
        // TearDown runs after the whole test, so the loop resets the Director itself to start the
        // second speed without the first snowfall's scene.
        Director::instance().reset();
    }
}
