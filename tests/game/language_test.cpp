// The game's language: the system's locale picks it, a parent's stored choice wins, a language the
// assets lack gives English, every level speaks its instruction in each language, and the words
// of the result popup, the parents' gate and the exit box fit their plates in every language.

#include "game/state/language.h"

#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/backend/headless/offscreen_view.h"
#include "engine/scene/label.h"
#include "game/bridge/parental_gate.h"
#include "engine/services/files.h"
#include "game/state/globals.h"
#include "game/state/level_table.h"
#include "game/state/settings_keys.h"
#include "host/desktop/overlay.h"
#include "tests/levels/level_support.h"

namespace {

// Where the asset build puts a language's voices and worded pictures.
std::string folder_of(const std::string& code) {
    // English has no folder of its own: its files sit at the root of the assets, so the bare name
    // is the English one. "it" gives "it/", and so the full name "it/Popup_done.png".
    return code == language::kEnglish ? "" : code + "/";
}

// A test sets the host's locale, launches, and then asks the language functions what was picked.
// The language is held behind free functions and not in `game`, so a test that ends in Czech would
// hand Czech to the next one in the same process.
class LanguageTest : public test::GameTest {
  protected:
    void TearDown() override { language::use(language::kEnglish); }

    // The locale has to be in place before launch(), because the start of the game is when the
    // language is picked. A second call within a test needs restart_process() first.
    void launch_with_locale(const std::string& locale) {
        game.host.locale = locale;
        game.launch();
    }
};

TEST(LocaleTest, TheLanguageCodeOfALocaleName) {
    // The code is the part before the first "_", "-", "." or "@", in lower case: "PT_br" gives
    // "pt". "C" and "POSIX" name no language, and a part that is too short ("x") or too long
    // ("toolong") gives an empty code.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"it_IT.UTF-8", "it"}, {"it-IT", "it"},  {"de_DE@euro", "de"}, {"PT_br", "pt"},
        {"fi", "fi"},          {"ca_ES.UTF-8@valencia", "ca"},          {"C", ""},
        {"C.UTF-8", ""},       {"POSIX", ""},    {"", ""},             {"x", ""},
        {"toolong_XX", ""},
    };
    for (const auto& [locale, code] : cases) {
        EXPECT_EQ(language::code_of_locale(locale), code) << locale;
    }
}

TEST_F(LanguageTest, TheAssetsHoldTenLanguagesEnglishFirst) {
    const auto& list = language::languages();
    // A lower bound, so an added language does not break the test. It is an ASSERT because front()
    // on an empty list is undefined.
    ASSERT_GE(list.size(), 10u);
    // The order matters beyond this test: the popup test takes its English shot in the first round
    // and compares the later ones with it.
    EXPECT_EQ(list.front().code, "en");
    std::vector<std::string> codes;
    for (const auto& l : list) {
        codes.push_back(l.code);
        EXPECT_FALSE(l.name.empty()) << l.code;
    }
    for (const char* wanted : {"it", "ca", "cs", "fi", "ru", "de", "fr", "es", "pt"}) {
        EXPECT_NE(std::find(codes.begin(), codes.end(), wanted), codes.end()) << wanted;
    }
}

TEST_F(LanguageTest, TheHostsLocalePicksTheLanguageOfVoicesPicturesAndWords) {
    for (const auto& l : language::languages()) {
        SCOPED_TRACE(l.code);
        // The store outlives restart_process(), so a language stored in one round would beat the
        // locale of the next. The check for an empty key at the end of the round also guards the
        // round after it.
        game.restart_process();
        // The region is made up: "it_XX.UTF-8" must still give "it", so only the language part
        // counts.
        launch_with_locale(l.code + "_XX.UTF-8");
        EXPECT_EQ(language::current(), l.code);
        auto& files = engine::FileUtils::instance();
        EXPECT_EQ(files.variant_name("Vocal_level_1.mp3"), folder_of(l.code) + "Vocal_level_1.mp3");
        EXPECT_EQ(files.variant_name("Popup_done.png"), folder_of(l.code) + "Popup_done.png");
        // Pictures without words have no copy per language.
        EXPECT_EQ(files.variant_name("Common_bg.png"), "Common_bg.png");
        // English is left out because its words are the very ones compared with here.
        if (l.code != language::kEnglish) {
            EXPECT_NE(language::text("popup.well_done"), "WELL DONE!");
            EXPECT_NE(language::text("exit.question"), "Do you want to leave the game?");
        }
        EXPECT_TRUE(game.store().get_string(settings_keys::kLanguage).empty())
            << "only a parent's choice is stored";
    }
}

TEST_F(LanguageTest, ALanguageTheGameLacksGivesTheNextWantedOneOrEnglish) {
    // A locale may be a list parted by colons, and the first language the game has wins:
    // "xx:yy:cs_CZ" passes over two unknown codes and gives "cs". When none fits, as with
    // "ja_JP.UTF-8" alone, English is the answer.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ja_JP.UTF-8", "en"},   {"ja_JP:fr_FR.UTF-8", "fr"}, {"", "en"}, {"C", "en"},
        {"de-AT", "de"},         {"xx:yy:cs_CZ", "cs"},
    };
    for (const auto& [locale, code] : cases) {
        game.restart_process();
        launch_with_locale(locale);
        EXPECT_EQ(language::current(), code) << locale;
    }
    // The loop ended in Czech, so a fresh start in Japanese shows that words and voices fall back
    // along with the code.
    game.restart_process();
    launch_with_locale("ja_JP.UTF-8");
    EXPECT_EQ(language::text("popup.try_again"), "TRY AGAIN!");
    EXPECT_EQ(engine::FileUtils::instance().variant_name("Vocal_level_3.mp3"), "Vocal_level_3.mp3");
    // A key without words comes back as itself, so a missing entry shows on the screen as its key.
    EXPECT_EQ(language::text("no.such.words"), "no.such.words");
}

TEST_F(LanguageTest, AParentsChoiceIsStoredAndWinsOverTheLocaleAtTheNextStart) {
    launch_with_locale("it_IT.UTF-8");
    // choose() returns the code that is now in force, which need not be the one asked for: "tlh"
    // below returns "en".
    EXPECT_EQ(language::choose("cs"), "cs");
    EXPECT_EQ(language::text("exit.yes"), "Ano");
    EXPECT_EQ(game.store().get_string(settings_keys::kLanguage), "cs");
    // A code the game lacks is not kept: English is.
    EXPECT_EQ(language::choose("tlh"), "en");
    EXPECT_EQ(game.store().get_string(settings_keys::kLanguage), "en");
    // The call before stored English. Czech differs from both the locale and the fallback, so
    // after the restart neither of them can pass for the stored choice.
    language::choose("cs");

    game.restart_process();
    launch_with_locale("it_IT.UTF-8");
    EXPECT_EQ(language::current(), "cs");

    // A stored language the assets no longer hold gives way to the locale.
    game.store().set_string(settings_keys::kLanguage, "tlh");
    // choose() would have turned this code into English, so it is written straight into the store
    // and flushed before the restart.
    game.store().flush();
    game.restart_process();
    launch_with_locale("it_IT.UTF-8");
    EXPECT_EQ(language::current(), "it");
}

class InstructionTest : public test::LevelTest {
  protected:
    // Left empty so that the base's own set-up does not run: each test here must set the locale
    // first and launch by itself.
    void SetUp() override {}
    // The base takes its level down first, and only then does the language go back to English.
    void TearDown() override {
        test::LevelTest::TearDown();
        language::use(language::kEnglish);
    }
};

TEST_F(InstructionTest, EveryLevelSpeaksItsInstructionInEachLanguage) {
    bool first = true;
    for (const auto& l : language::languages()) {
        // With SetUp() empty nothing has been launched before the first round. Later rounds need a
        // new process for the locale to be read again.
        if (!first) game.restart_process();
        first = false;
        game.host.locale = l.code;
        game.launch();
        ASSERT_EQ(language::current(), l.code);
        // Levels count from 1, and level_info() gives null past the last one, which ends the loop.
        for (int n = 1; level_info(n) != nullptr; ++n) {
            if (!level_is_built(n)) continue;
            const std::string file = folder_of(l.code) + level_info(n)->instruction;
            // Checked before the level opens, so a recording that is absent is told apart from one
            // that is there but was not played.
            ASSERT_TRUE(engine::FileUtils::instance().full_path(file)) << file;
            open_level(n);
            game.advance(3.0);
            // Exactly one play: this catches silence, a repeat, and a voice taken from another
            // language's folder, since the folder is part of the name.
            EXPECT_EQ(plays_of(file), 1) << "level " << n << " in " << l.code;
        }
    }
}

// The rows of a captured screen as RGBA bytes.
std::vector<std::uint32_t> pixels_of(const std::string& png) {
    // An empty result stands for a picture that could not be read or converted. The caller's check
    // of the size turns that into a failure.
    std::vector<std::uint32_t> pixels;
    SDL_Surface* raw = IMG_Load(png.c_str());
    if (raw == nullptr) return pixels;
    // One fixed format of four bytes a pixel, whatever the PNG held, so that comparing two 32-bit
    // values compares two whole pixels.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (s == nullptr) return pixels;
    pixels.resize(static_cast<std::size_t>(s->w * s->h));
    for (int y = 0; y < s->h; ++y) {
        // A surface's rows may be padded, so the source steps by pitch, given in bytes and divided
        // by 4 for 32-bit units, while the target is packed at y * w. A single copy of the whole
        // block would carry the padding along.
        const auto* row = static_cast<const std::uint32_t*>(s->pixels) + y * s->pitch / 4;
        std::copy(row, row + s->w, pixels.begin() + static_cast<std::ptrdiff_t>(y * s->w));
    }
    SDL_FreeSurface(s);
    return pixels;
}

class PopupShotTest : public InstructionTest {};

// The failure popup of an idle level, shot in each language and held against the English shot:
// everything that differs (the words) lies inside the banner's ribbon.
TEST_F(PopupShotTest, EachLanguagesWordsStayInsideThePopupsRibbon) {
    // The process id keeps two runs at the same time from overwriting each other's shots.
    const std::filesystem::path dir = "/tmp/mindloft-popup-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::vector<std::uint32_t> english;
    constexpr int kWidth = 1024, kHeight = 768;
    bool first = true;
    for (const auto& l : language::languages()) {
        SCOPED_TRACE(l.code);
        if (!first) game.restart_process();
        first = false;
        game.host.locale = l.code;
        game.launch();
        Current_Level = 1;
        open_scene(LevelFrame::create_scene<test::ProbeLevel>(1));
        // Nobody plays, so the level runs out of time, and 0.6 seconds later the popup is up. Each
        // language is shot at the same moment, since the comparison needs the rest of the screen
        // to be alike.
        at(level_info(1)->timeout_seconds + 0.6);
        ASSERT_NE(level()->popup(), nullptr);
        const std::string shot = (dir / (l.code + ".png")).string();
        ASSERT_TRUE(engine::capture_running_scene_png({kWidth, kHeight}, shot));
        const std::vector<std::uint32_t> pixels = pixels_of(shot);
        // 1024 * 768 pixels in both shots, so one index serves for both in the loop below.
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(kWidth * kHeight));
        if (l.code == language::kEnglish) {
            english = pixels;
            continue;
        }
        ASSERT_FALSE(english.empty());
        // The box starts inside out, and the first pixel that differs sets all four edges. If none
        // differs, right stays -1 and the check after the loops fails.
        int left = kWidth, right = -1, top = kHeight, bottom = -1;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const auto i = static_cast<std::size_t>(y * kWidth + x);
                if (pixels[i] == english[i]) continue;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
        ASSERT_GE(right, 0) << "the words did not change";
        // The ribbon of Popup_fail.png runs from 40 to 380 of its 420 columns and from 94 to 140
        // of its rows at the middle (an arch: 54 at the top of its curve), as the banner shows it.
        const engine::Sprite* banner = level()->result_banner();
        // Picture rows count down from the top, node points up from the bottom, hence 170 minus
        // the row: row 54 becomes y 116 and row 140 becomes y 30.
        const engine::Vec2 a = banner->convert_to_world_space({40, 170 - 54});
        const engine::Vec2 b = banner->convert_to_world_space({380, 170 - 140});
        EXPECT_GE(left, static_cast<int>(std::min(a.x, b.x))) << "words spill out on the left";
        EXPECT_LE(right, static_cast<int>(std::max(a.x, b.x))) << "words spill out on the right";
        // World y grows upward and the shot's rows downward, so the larger y is the upper edge: a
        // world y of 500 is row 268.
        EXPECT_GE(top, kHeight - static_cast<int>(std::max(a.y, b.y))) << "words spill out above";
        EXPECT_LE(bottom, kHeight - static_cast<int>(std::min(a.y, b.y))) << "words spill out below";
        EXPECT_GT(right - left, 100) << "the words are drawn";
    }
    // With an error code the removal does not throw. A failed ASSERT above returns before this
    // point, so the shots then stay on disk to be looked at.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// Walks the tree depth first, the given node included. The pointers own nothing and hold only as
// long as the tree does.
void labels_in(engine::Node& node, std::vector<engine::Label*>& found) {
    if (auto* label = dynamic_cast<engine::Label*>(&node)) found.push_back(label);
    for (const auto& child : node.children()) labels_in(*child, found);
}

// Every word of the gate inside its panel, for both tasks and, for the sum, the widest numbers.
TEST_F(LanguageTest, TheParentsGateWordsFitItsPanelInEveryLanguage) {
    constexpr float kReadable = 0.6f;
    game.launch();
    game.run(engine::Scene::create());
    for (const auto& l : language::languages()) {
        SCOPED_TRACE(l.code);
        language::use(l.code);
        std::vector<ParentalGate::Task> seen;
        // The gate chooses its task itself, so gates are opened until both tasks have come up, 64
        // at most. A task already seen is closed unmeasured, and the count after the loop fails if
        // one never came.
        for (int i = 0; i < 64 && seen.size() < 2; ++i) {
            ParentalGate* gate = ParentalGate::open("a test", {});
            ASSERT_NE(gate, nullptr);
            if (std::find(seen.begin(), seen.end(), gate->task()) == seen.end()) {
                seen.push_back(gate->task());
                const engine::Sprite* frame = nullptr;
                for (const auto& child : gate->children()) {
                    auto* sprite = dynamic_cast<const engine::Sprite*>(child.get());
                    if (sprite != nullptr && sprite->picture() == "Gate_panel.png") frame = sprite;
                }
                ASSERT_NE(frame, nullptr);
                const engine::Size panel = frame->content_size();
                const float room = panel.width - 2 * 40;  // inside the frame
                std::vector<engine::Label*> labels;
                labels_in(*gate, labels);
                ASSERT_GE(labels.size(), 2u);
                for (engine::Label* label : labels) {
                    // Drawn at most that wide, and never shrunk past easy reading.
                    EXPECT_LE(label->bounding_box().size.width, room) << label->string();
                    EXPECT_GE(label->scale_x(), kReadable) << label->string();
                    // Only the question of the sum task goes on to the sweep over all numbers; the
                    // other labels are done here.
                    if (label->string() != gate->question() ||
                        gate->task() != ParentalGate::Task::sum) {
                        continue;
                    }
                    const float scale = label->scale_x();
                    for (int a = ParentalGate::kSmallest; a <= ParentalGate::kLargest; ++a) {
                        for (int b = ParentalGate::kSmallest; b <= ParentalGate::kLargest; ++b) {
                            std::string sum = language::text("gate.sum");
                            // The 3 is the length of "{a}". Each language's sentence must hold
                            // both marks: find() would otherwise give npos, and replace() throws
                            // on that.
                            sum.replace(sum.find("{a}"), 3, language::text("number." + std::to_string(a)));
                            sum.replace(sum.find("{b}"), 3, language::text("number." + std::to_string(b)));
                            label->set_string(sum);
                            // content_size() leaves the label's scale out, so this is the width at
                            // the smallest readable scale. With a room of 520, a sum may measure
                            // up to 866 unscaled.
                            EXPECT_LE(label->content_size().width * kReadable, room) << sum;
                        }
                    }
                    label->set_scale(scale);
                }
            }
            // The gate is left by the back key, so that the next round opens a new one.
            game.back();
            game.steps(2);
        }
        EXPECT_EQ(seen.size(), 2u);
    }
}

TEST_F(LanguageTest, TheExitBoxWordsFitTheScreenInEveryLanguage) {
    game.launch();
    for (const auto& l : language::languages()) {
        SCOPED_TRACE(l.code);
        language::use(l.code);
        // The box is only measured, never put into a scene, so its answer callback can ignore the
        // value.
        auto box = desktop::Confirmation::create(language::text("exit.question"), [](bool) {});
        const engine::Label* question = nullptr;
        for (const auto& child : box->children()) {
            if (auto* label = dynamic_cast<const engine::Label*>(child.get())) question = label;
        }
        ASSERT_NE(question, nullptr);
        EXPECT_GT(question->content_size().width, 200) << "the font draws the question";
        EXPECT_LE(question->content_size().width, 1000) << language::text("exit.question");
        // The two buttons stand 240 apart, centre to centre: each must stay under that.
        EXPECT_LT(box->yesButton()->content_size().width, 236) << language::text("exit.yes");
        EXPECT_LT(box->noButton()->content_size().width, 236) << language::text("exit.no");
    }
}

}  // namespace
