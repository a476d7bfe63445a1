// `mindloft inspect FILE`: the JSON of what the game would load from a shape or particle file,
// and exit code 2 with the file's name for anything it cannot read.

#include "host/desktop/inspect.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each test works in a directory named after itself, and inspect() leaves what a call produced in
// three strings: the JSON in out_, the failure message in error_ and the captured stderr in log_.
class Inspect : public ::testing::Test {
  protected:
    void SetUp() override {
        // The directory is emptied first because leftovers of an earlier run would matter: the
        // missing.plist case needs that file to be absent.
        dir_ = fs::path(testing::TempDir()) / "inspect_test" /
               testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    std::string write(const std::string& name, const std::string& text) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned.
        std::ofstream(dir_ / name) << text;
        return (dir_ / name).string();
    }
    int inspect(const std::string& file) {
        // One test calls this in a loop, so the stream and the message are emptied first;
        // otherwise the output of an earlier call could satisfy or spoil the checks on a later
        // one.
        out_.str("");
        error_.clear();
        testing::internal::CaptureStderr();
        const int code = desktop::inspect_file(file, out_, error_);
        // This also ends the capture begun above. The two calls must stay paired, as gtest allows
        // one stderr capture at a time.
        log_ = testing::internal::GetCapturedStderr();
        return code;
    }
    fs::path dir_;
    std::ostringstream out_;
    std::string error_, log_;
};

// Leaves the plist element open, so text appended to it has to end with </plist>.
const char* kHead = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)";

TEST_F(Inspect, AShapeFileShowsItsBodiesInMetres) {
    // One body with one fixture holding two polygons. The second has a vertex, {x,0}, that is not
    // a pair of numbers, while the rest of the file is good, so the call must still return 0.
    const std::string file = write(
        "shapes.plist",
        std::string(kHead) +
            "<dict><key>metadata</key><dict><key>ptm_ratio</key><integer>32</integer></dict>"
            "<key>bodies</key><dict><key>wall</key><dict><key>anchorpoint</key>"
            "<string>{0.5,0.25}</string><key>fixtures</key><array><dict>"
            "<key>filter_categoryBits</key><integer>1</integer>"
            "<key>filter_maskBits</key><integer>65535</integer>"
            "<key>filter_groupIndex</key><integer>0</integer>"
            "<key>friction</key><real>0.5</real><key>density</key><real>1</real>"
            "<key>restitution</key><real>0</real><key>isSensor</key><true/>"
            "<key>fixture_type</key><string>POLYGON</string><key>polygons</key><array>"
            "<array><string>{0,0}</string><string>{64,0}</string><string>{64,32}</string></array>"
            "<array><string>{1,1}</string><string>{x,0}</string><string>{2,2}</string></array>"
            "</array></dict></array></dict></dict></dict></plist>");
    ASSERT_EQ(inspect(file), 0) << error_;
    const std::string json = out_.str();
    EXPECT_NE(json.find("\"kind\": \"shapes\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"ptm_ratio\": 32"), std::string::npos) << json;
    // The anchor point comes out as it stands in the file, whereas polygon vertices are divided by
    // ptm_ratio.
    EXPECT_NE(json.find("{\"name\": \"wall\", \"anchor_point\": [0.5, 0.25]"), std::string::npos)
        << json;
    EXPECT_NE(json.find("[2, 1]"), std::string::npos) << "{64, 32} at 32 points a metre: " << json;
    EXPECT_NE(json.find("\"friction\": 0.5"), std::string::npos) << json;
    EXPECT_NE(json.find("\"sensor\": true"), std::string::npos) << json;
    // The inner search finds the first polygon and the outer one starts a character after it, so a
    // second polygon would be found here. That the first one was kept is shown by the [2, 1] check
    // above.
    EXPECT_EQ(json.find("\"type\": \"polygon\"", json.find("\"type\": \"polygon\"") + 1),
              std::string::npos)
        << "the broken polygon is left out: " << json;
    // The log counts from 1: {x,0} is the second vertex of the second polygon in the first
    // fixture.
    EXPECT_NE(log_.find("body \"wall\", fixture 1: polygon 2, vertex 2"), std::string::npos)
        << log_;
}

// Packs three bytes into 24 bits and writes them as four 6-bit digits. A lone "M" (0x4D) gives n =
// 0x4D0000, so digits 19 and 16, then two pads: "TQ==". Empty input gives an empty string.
std::string base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast matters where char is signed: a byte from 0x80 up would turn negative and its
        // sign bits would overwrite the other bytes in n.
        std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 2]);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        // Bytes past the end were left as zero in n; a digit that would hold nothing but those
        // zeros is written as '='.
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// The picture is nested the way the loader has to undo it: PNG, then zlib, then base64 inside the
// plist string.
TEST_F(Inspect, AParticleFileShowsTheSettingsAndTheEmbeddedPicture) {
    // A 5 x 3 picture, zlib-compressed inside the file as particle editors embed it.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 5, 3, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr);
    const fs::path png = dir_ / "dot.png";
    ASSERT_EQ(IMG_SavePNG(surface, png.string().c_str()), 0);
    SDL_FreeSurface(surface);
    std::ifstream in(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // compressBound gives the worst-case size. compress2 reads packed_size as the room available
    // and replaces it with the bytes used, so the resize below is needed to drop the unused zeros
    // before encoding.
    uLongf packed_size = compressBound(bytes.size());
    std::string packed(packed_size, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                        reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 9),
              Z_OK);
    packed.resize(packed_size);
    const std::string file =
        write("burst.plist", std::string(kHead) +
                                 "<dict><key>maxParticles</key><integer>42</integer>"
                                 "<key>particleLifespan</key><real>0.5</real>"
                                 "<key>textureFileName</key><string>burst.png</string>"
                                 "<key>textureImageData</key><string>" +
                                 base64(packed) + "</string></dict></plist>");
    ASSERT_EQ(inspect(file), 0) << error_;
    const std::string json = out_.str();
    EXPECT_NE(json.find("\"kind\": \"particles\""), std::string::npos) << json;
    // The comma ends the number, so a value such as 420 would not match.
    EXPECT_NE(json.find("\"max_particles\": 42,"), std::string::npos) << json;
    // The file gives just particleLifespan; the second number of the pair comes out as 0.
    EXPECT_NE(json.find("\"lifespan\": [0.5, 0]"), std::string::npos) << json;
    // Width and height differ so that swapping them would show. No burst.png is written to the
    // test's directory, though the file names one.
    EXPECT_NE(json.find("\"texture\": {\"source\": \"embedded\", \"width\": 5, \"height\": 3}"),
              std::string::npos)
        << json;
}

TEST_F(Inspect, FilesItCannotReadExitWithCode2AndTheirName) {
    // The message is searched for as a part of the error. For the broken file that part is just
    // its name, which leaves the XML parser's wording free to change.
    const struct {
        const char* name;
        std::string text;  // empty: the file is not written
        const char* message;
    } cases[] = {
        {"missing.plist", "", "missing.plist: no such file"},
        {"broken.plist", "<plist><dict><key>a</key>", "broken.plist"},
        {"atlas.plist", std::string(kHead) + "<dict><key>frames</key><dict/></dict></plist>",
         "atlas.plist: neither a shape file nor a particle file"},
        {"ratio.plist",
         std::string(kHead) + "<dict><key>metadata</key><dict><key>ptm_ratio</key>"
                              "<string>many</string></dict><key>bodies</key><dict/></dict></plist>",
         "ratio.plist: a shape file without a usable ratio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.text.empty() ? (dir_ / c.name).string() : write(c.name, c.text);
        EXPECT_EQ(inspect(path), desktop::kInspectUnreadable);
        EXPECT_NE(error_.find(c.message), std::string::npos) << error_;
        // A failure must leave standard output empty, so that a caller reading JSON gets none
        // instead of half a document.
        EXPECT_TRUE(out_.str().empty());
    }
}

TEST_F(Inspect, TheProgramTakesItAsACommand) {
    const fs::path binary = fs::path(MINDLOFT_TEST_BINARY_DIR) / "host/desktop/mindloft";
    const fs::path err = dir_ / "err";
    // Runs the built program through the shell, dropping its JSON and sending its stderr to a
    // file. The redirection truncates that file, so after two runs it holds the messages of the
    // second.
    const auto run = [&](const std::string& args) {
        const std::string command =
            binary.string() + " inspect " + args + " >/dev/null 2>" + err.string();
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code. Anything but a normal exit becomes
        // -1, which equals neither code expected below.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("StarExplosion.plist"), 0);  // an asset name is found like the game finds it
    EXPECT_EQ(run((dir_ / "nowhere.plist").string()), 2);
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("nowhere.plist: no such file"), std::string::npos) << text.str();
}

}  // namespace
