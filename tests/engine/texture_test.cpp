// The texture cache: decoding, placeholders for missing pictures, purge of unused textures.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "engine/director/director.h"
#include "engine/scene/sprite.h"
#include "engine/services/texture_cache.h"
#include "support/harness.h"
#include "tests/engine/render_support.h"

namespace {

using engine::TextureCache;

int count_lines(const std::string& text, const std::string& needle) {
    int n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) n += line.find(needle) != std::string::npos;
    return n;
}

// A BMP header claiming a w x h picture of 32-bit pixels, and no pixels.
std::string bmp_header(std::uint32_t w, std::uint32_t h) {
    std::string b = "BM";
    auto le32 = [&b](std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) b += static_cast<char>((v >> shift) & 0xff);
    };
    le32(54), le32(0), le32(54), le32(40), le32(w), le32(h);
    b += std::string("\x01\0\x20\0", 4);
    for (int i = 0; i < 6; ++i) le32(0);
    return b;
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A PNG header (signature and image header chunk) claiming a w x h picture, and nothing else.
std::string png_header(std::uint32_t w, std::uint32_t h) {
    std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (std::uint32_t v : {w, h}) {
        for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xff);
    }
    b += std::string("\x08\x06\0\0\0", 5);
    b += std::string(4, '\0');  // the chunk's check value; never read this far
    b += std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
    return b;
}

TEST(TextureCache, MissingOrUnreadablePictureGivesOneLineAndAPlaceholder) {
    test::PictureFolder pictures;
    {
        std::ofstream bad(pictures.dir() / "broken.png", std::ios::binary);
        bad << "this is not a picture";
        // A tiny file claiming 65535 x 65535 pixels is refused from its header, before decoding.
        std::ofstream(pictures.dir() / "huge.png", std::ios::binary) << png_header(65535, 65535);
        // Formats the game does not ship are not decoded: their sizes go unchecked, and the
        // vector decoder leaked on this damaged file (found by fuzzing).
        std::ofstream(pictures.dir() / "huge.bmp", std::ios::binary) << bmp_header(65535, 65535);
        std::ofstream(pictures.dir() / "vector.png", std::ios::binary)
            << read_bytes(MINDLOFT_SOURCE_DIR "/tests/engine/data/fuzz/picture/svg-loader-leak");
        std::ofstream(pictures.dir() / "vector.jpg", std::ios::binary)
            << read_bytes(MINDLOFT_SOURCE_DIR "/tests/engine/data/fuzz/picture/jpeg-naming-svg");
        // Its data chunk claims more bytes than the file has: the decoder spun on it for ever.
        std::ofstream(pictures.dir() / "cut.png", std::ios::binary)
            << read_bytes(MINDLOFT_SOURCE_DIR "/tests/engine/data/fuzz/picture/png-chunk-past-end");
    }
    EXPECT_FALSE(TextureCache::instance().add_image_data("embedded:huge", png_header(5000, 8)));
    EXPECT_FALSE(TextureCache::instance().add_image_data("embedded:bmp", bmp_header(65535, 65535)));
    for (const char* name :
         {"nowhere.png", "broken.png", "huge.png", "huge.bmp", "vector.png", "vector.jpg", "cut.png"}) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStderr();
        auto first = TextureCache::instance().get(name);
        auto sprite = engine::Sprite::create(name);  // asked again: no second line
        TextureCache::instance().purge_unused();
        first = nullptr;
        sprite = nullptr;
        TextureCache::instance().purge_unused();
        auto again = TextureCache::instance().get(name);  // reloaded after a purge: still quiet
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_lines(log, name), 1) << log;
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->is_placeholder());
        EXPECT_EQ(again->width(), TextureCache::kPlaceholderSize);
        EXPECT_EQ(again->height(), TextureCache::kPlaceholderSize);
        EXPECT_EQ(again->name(), name);
    }
}

TEST(TextureCache, DecodesFilesAndBytesToTheirSizes) {
    test::PictureFolder pictures;
    pictures.write_solid("wide.png", 30, 12, {10, 20, 30, 255});
    auto t = TextureCache::instance().get("wide.png");
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->is_placeholder());
    EXPECT_EQ(t->size(), engine::Size(30, 12));
    EXPECT_EQ(TextureCache::instance().get("wide.png"), t);  // shared by name

    std::ifstream in(pictures.dir() / "wide.png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto embedded = TextureCache::instance().add_image_data("embedded:flake", bytes);
    ASSERT_TRUE(embedded);
    EXPECT_EQ(embedded->size(), engine::Size(30, 12));
    EXPECT_TRUE(TextureCache::instance().contains("embedded:flake"));
    EXPECT_FALSE(TextureCache::instance().add_image_data("embedded:junk", "not an image"));
    EXPECT_FALSE(TextureCache::instance().contains("embedded:junk"));
}

// A run that draws nothing reads and checks its pictures but decodes one only when its pixels
// are asked for: the same pixels then, and the placeholder's pattern at the header's size (one
// line) for a file that passes the checks and still cannot be decoded.
TEST(TextureCache, PicturesDecodedOnFirstUseGiveTheirPixelsThenOrAPlaceholderPattern) {
    test::PictureFolder pictures;
    auto colour = [](int x, int y) {
        return engine::Color4B{static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 20),
                               7, static_cast<std::uint8_t>(255 - x)};
    };
    pictures.write("eager.png", 30, 12, colour);
    pictures.write("later.png", 30, 12, colour);
    // Its header's check value is wrong: only the decoder finds out.
    std::ofstream(pictures.dir() / "bad.png", std::ios::binary) << png_header(70, 9);
    auto& cache = TextureCache::instance();
    const auto eager = cache.get("eager.png");
    cache.set_decode_on_first_use(true);
    const auto later = cache.get("later.png");
    const auto bad = cache.get("bad.png");
    cache.set_decode_on_first_use(false);
    ASSERT_TRUE(eager && later && bad);
    EXPECT_TRUE(eager->decoded());
    EXPECT_FALSE(later->decoded());
    EXPECT_EQ(later->size(), engine::Size(30, 12));
    EXPECT_EQ(later->image().rgba, eager->image().rgba);
    EXPECT_TRUE(later->decoded());

    EXPECT_FALSE(bad->is_placeholder());
    EXPECT_EQ(bad->size(), engine::Size(70, 9));
    testing::internal::CaptureStderr();
    const engine::Image& pixels = bad->image();
    bad->image();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_lines(log, "bad.png"), 1) << log;
    ASSERT_EQ(pixels.width, 70);
    ASSERT_EQ(pixels.height, 9);
    auto at = [&](int x, int y) {
        const std::uint8_t* p = pixels.row(y) + x * 4;
        return std::vector<int>(p, p + 4);
    };
    EXPECT_EQ(at(4, 7), (std::vector<int>{255, 0, 255, 255}));    // a magenta check
    EXPECT_EQ(at(64, 5), (std::vector<int>{255, 255, 255, 255}));  // the pattern's border again
}

TEST(TextureCache, PicturesDecodedAheadAreTheSameAndFailTheSameAsAtTheirGet) {
    test::PictureFolder pictures;
    pictures.write_solid("a.png", 30, 12, {10, 20, 30, 255});
    pictures.write_solid("b.png", 7, 9, {1, 2, 3, 4});
    std::ofstream(pictures.dir() / "broken.png", std::ios::binary) << "this is not a picture";
    std::ofstream(pictures.dir() / "cut.png", std::ios::binary)
        << read_bytes(MINDLOFT_SOURCE_DIR "/tests/engine/data/fuzz/picture/png-chunk-past-end");
    std::ofstream(pictures.dir() / "huge.png", std::ios::binary) << png_header(65535, 65535);
    const std::vector<std::string> names{"a.png",  "b.png",    "broken.png",
                                         "cut.png", "huge.png", "nowhere.png"};
    auto& cache = TextureCache::instance();
    auto run = [&](bool ahead) {
        cache.clear();
        if (ahead) {
            cache.prefetch(names);
            cache.prefetch(names);  // asked again while on its way: once
            cache.wait_for_prefetch();
        }
        testing::internal::CaptureStderr();
        std::vector<engine::Ptr<engine::Texture>> got;
        for (const auto& name : names) got.push_back(cache.get(name));
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(cache.get(names[i]), got[i]);
        return std::make_pair(got, testing::internal::GetCapturedStderr());
    };
    const auto [now, now_log] = run(false);
    const auto [ahead, ahead_log] = run(true);
    EXPECT_EQ(ahead_log, now_log);
    EXPECT_EQ(count_lines(ahead_log, "textures"), 4) << ahead_log;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(now[i] && ahead[i]);
        EXPECT_EQ(ahead[i]->is_placeholder(), now[i]->is_placeholder());
        EXPECT_EQ(ahead[i]->size(), now[i]->size());
        EXPECT_EQ(ahead[i]->image().rgba, now[i]->image().rgba);
    }

    // The pixels were decoded ahead: a file changed after that still gives them…
    cache.clear();
    cache.prefetch({"a.png", "b.png"});
    cache.wait_for_prefetch();
    pictures.write_solid("a.png", 30, 12, {200, 0, 0, 255});
    pictures.write_solid("b.png", 7, 9, {200, 0, 0, 255});
    EXPECT_EQ(cache.get("a.png")->image().rgba[0], 10);
    // …while those nobody asked for are let go at the next prefetch, and decoded at their get.
    cache.prefetch({});
    EXPECT_EQ(cache.get("b.png")->image().rgba[0], 200);
}

TEST(TextureCache, PurgeFreesOnlyTexturesNobodyUses) {
    test::PictureFolder pictures;
    test::Harness harness;
    const std::size_t budget = TextureCache::instance().keep_unused_bytes();
    TextureCache::instance().set_keep_unused_bytes(0);
    pictures.write_solid("kept.png", 4, 4, {255, 0, 0, 255});
    pictures.write_solid("dropped.png", 4, 4, {0, 255, 0, 255});
    pictures.write_solid("held.png", 4, 4, {0, 0, 255, 255});
    auto layer = engine::Layer::create();
    layer->add_child(engine::Sprite::create("kept.png"));
    harness.run_layer(layer);
    TextureCache::instance().get("dropped.png");
    engine::Ptr<engine::Texture> held = TextureCache::instance().get("held.png");

    // The game purges through the director before it changes scenes.
    harness.director().purge_cached_data();
    EXPECT_TRUE(TextureCache::instance().contains("kept.png"));
    EXPECT_TRUE(TextureCache::instance().contains("held.png"));
    EXPECT_FALSE(TextureCache::instance().contains("dropped.png"));

    held = nullptr;
    layer->remove_all_children();
    harness.director().purge_cached_data();
    EXPECT_EQ(TextureCache::instance().size(), 0u);
    TextureCache::instance().set_keep_unused_bytes(budget);
}

// Unused pictures asked for last are kept up to a budget of pixels, so a picture every scene
// shows is not decoded again after each purge; older ones, and all past the budget, go.
TEST(TextureCache, PurgeKeepsTheLastAskedUnusedPicturesWithinItsBudget) {
    test::PictureFolder pictures;
    test::Harness harness;
    auto& cache = TextureCache::instance();
    const std::size_t budget = cache.keep_unused_bytes();
    cache.set_keep_unused_bytes(2 * 10 * 10 * 4);  // two 10 x 10 pictures
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
        pictures.write_solid(name, 10, 10, {255, 0, 0, 255});
    }
    pictures.write_solid("big.png", 20, 20, {0, 255, 0, 255});
    engine::Ptr<engine::Texture> held = cache.get("d.png");  // in use: not counted
    for (const char* name : {"a.png", "b.png", "big.png", "c.png"}) cache.get(name);
    cache.get("a.png");  // asked again: now the last
    cache.purge_unused();
    EXPECT_TRUE(cache.contains("a.png"));
    EXPECT_TRUE(cache.contains("c.png"));
    EXPECT_TRUE(cache.contains("d.png"));
    EXPECT_FALSE(cache.contains("big.png"));  // past the budget
    EXPECT_FALSE(cache.contains("b.png"));    // the oldest
    const engine::Texture* a = cache.get("a.png").get();
    cache.purge_unused();
    EXPECT_EQ(cache.get("a.png").get(), a);  // kept, not decoded again
    cache.set_keep_unused_bytes(budget);
}

TEST(Sprite, ChangingThePictureResetsContentSizeAndKeepsTheAnchor) {
    test::PictureFolder pictures;
    pictures.write_solid("small.png", 10, 20, {255, 255, 255, 255});
    pictures.write_solid("big.png", 60, 40, {255, 255, 255, 255});
    auto s = engine::Sprite::create("small.png");
    s->set_position(100, 100);
    EXPECT_EQ(s->anchor_point(), engine::Vec2(0.5f, 0.5f));
    EXPECT_EQ(s->content_size(), engine::Size(10, 20));
    s->set_texture("big.png");
    EXPECT_EQ(s->picture(), "big.png");
    EXPECT_EQ(s->content_size(), engine::Size(60, 40));
    EXPECT_EQ(s->bounding_box(), engine::Rect(70, 80, 60, 40));
    EXPECT_EQ(engine::Sprite::create()->content_size(), engine::Size(0, 0));
}

}  // namespace
