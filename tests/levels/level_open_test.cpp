// Opening a level: every picture its scene is built with was decoded ahead, off the main thread.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/services/image.h"
#include "engine/services/texture_cache.h"
#include "game/flow/level_pictures.h"
#include "tests/levels/level_support.h"

namespace {

// The platform's decoder, counting the pictures it decodes on the thread that made it.
class CountingDecoder : public engine::ImageDecoder {
  public:
    bool decode(const unsigned char* bytes, std::size_t n, engine::PictureFormat format,
                engine::Image& out, std::string& error) override {
        (std::this_thread::get_id() == main_ ? on_main : elsewhere)++;
        return platform_->decode(bytes, n, format, out, error);
    }
    std::atomic<int> on_main{0}, elsewhere{0};

  private:
    std::thread::id main_ = std::this_thread::get_id();
    std::unique_ptr<engine::ImageDecoder> platform_ = engine::make_platform_image_decoder();
};

class LevelOpen : public test::LevelTest {
  protected:
    void TearDown() override {
        engine::set_image_decoder(nullptr);
        test::LevelTest::TearDown();
    }
};

TEST_F(LevelOpen, EveryPictureALevelIsBuiltWithWasDecodedAhead) {
    auto& cache = engine::TextureCache::instance();
    for (int n : built_levels()) {
        SCOPED_TRACE("level " + std::to_string(n));
        cache.clear();  // waits for any worker still using the last decoder
        auto decoder = std::make_unique<CountingDecoder>();
        CountingDecoder& counts = *decoder;
        engine::set_image_decoder(std::move(decoder));
        cache.prefetch(level_pictures(n));
        cache.wait_for_prefetch();
        ASSERT_NE(open_level(n), nullptr);
        EXPECT_GT(counts.elsewhere, 0);
        EXPECT_EQ(counts.on_main, 0)
            << "pictures the level's build decoded itself: add them to level_pictures()";
    }
    EXPECT_TRUE(level_pictures(0).empty());
}

}  // namespace
