// The game's language: the system's locale picks it, a parent's stored choice wins, a language the
// assets lack gives English, every level speaks its instruction in each language, and the exit
// box's words fit the screen in every language.

#include "game/state/language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/scene/label.h"
#include "engine/services/files.h"
#include "game/state/level_table.h"
#include "game/state/settings_keys.h"
#include "host/desktop/overlay.h"
#include "tests/levels/level_support.h"

namespace {

// Where the asset build puts a language's voices and worded pictures.
std::string folder_of(const std::string& code) {
    return code == language::kEnglish ? "" : code + "/";
}

class LanguageTest : public test::GameTest {
  protected:
    void TearDown() override { language::use(language::kEnglish); }

    void launch_with_locale(const std::string& locale) {
        game.host.locale = locale;
        game.launch();
    }
};

TEST(LocaleTest, TheLanguageCodeOfALocaleName) {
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
    ASSERT_GE(list.size(), 10u);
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
        game.restart_process();
        launch_with_locale(l.code + "_XX.UTF-8");
        EXPECT_EQ(language::current(), l.code);
        auto& files = engine::FileUtils::instance();
        EXPECT_EQ(files.variant_name("Vocal_level_1.mp3"), folder_of(l.code) + "Vocal_level_1.mp3");
        EXPECT_EQ(files.variant_name("Popup_done.png"), folder_of(l.code) + "Popup_done.png");
        // Pictures without words have no copy per language.
        EXPECT_EQ(files.variant_name("Common_bg.png"), "Common_bg.png");
        if (l.code != language::kEnglish) {
            EXPECT_NE(language::text("popup.well_done"), "WELL DONE!");
            EXPECT_NE(language::text("exit.question"), "Do you want to leave the game?");
        }
        EXPECT_TRUE(game.store().get_string(settings_keys::kLanguage).empty())
            << "only a parent's choice is stored";
    }
}

TEST_F(LanguageTest, ALanguageTheGameLacksGivesTheNextWantedOneOrEnglish) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ja_JP.UTF-8", "en"},   {"ja_JP:fr_FR.UTF-8", "fr"}, {"", "en"}, {"C", "en"},
        {"de-AT", "de"},         {"xx:yy:cs_CZ", "cs"},
    };
    for (const auto& [locale, code] : cases) {
        game.restart_process();
        launch_with_locale(locale);
        EXPECT_EQ(language::current(), code) << locale;
    }
    game.restart_process();
    launch_with_locale("ja_JP.UTF-8");
    EXPECT_EQ(language::text("popup.try_again"), "TRY AGAIN!");
    EXPECT_EQ(engine::FileUtils::instance().variant_name("Vocal_level_3.mp3"), "Vocal_level_3.mp3");
    EXPECT_EQ(language::text("no.such.words"), "no.such.words");
}

TEST_F(LanguageTest, AParentsChoiceIsStoredAndWinsOverTheLocaleAtTheNextStart) {
    launch_with_locale("it_IT.UTF-8");
    EXPECT_EQ(language::choose("cs"), "cs");
    EXPECT_EQ(language::text("exit.yes"), "Ano");
    EXPECT_EQ(game.store().get_string(settings_keys::kLanguage), "cs");
    // A code the game lacks is not kept: English is.
    EXPECT_EQ(language::choose("tlh"), "en");
    EXPECT_EQ(game.store().get_string(settings_keys::kLanguage), "en");
    language::choose("cs");

    game.restart_process();
    launch_with_locale("it_IT.UTF-8");
    EXPECT_EQ(language::current(), "cs");

    // A stored language the assets no longer hold gives way to the locale.
    game.store().set_string(settings_keys::kLanguage, "tlh");
    game.store().flush();
    game.restart_process();
    launch_with_locale("it_IT.UTF-8");
    EXPECT_EQ(language::current(), "it");
}

class InstructionTest : public test::LevelTest {
  protected:
    void SetUp() override {}
    void TearDown() override {
        test::LevelTest::TearDown();
        language::use(language::kEnglish);
    }
};

TEST_F(InstructionTest, EveryLevelSpeaksItsInstructionInEachLanguage) {
    bool first = true;
    for (const auto& l : language::languages()) {
        if (!first) game.restart_process();
        first = false;
        game.host.locale = l.code;
        game.launch();
        ASSERT_EQ(language::current(), l.code);
        for (int n = 1; level_info(n) != nullptr; ++n) {
            if (!level_is_built(n)) continue;
            const std::string file = folder_of(l.code) + level_info(n)->instruction;
            ASSERT_TRUE(engine::FileUtils::instance().full_path(file)) << file;
            open_level(n);
            game.advance(3.0);
            EXPECT_EQ(plays_of(file), 1) << "level " << n << " in " << l.code;
        }
    }
}

TEST_F(LanguageTest, TheExitBoxWordsFitTheScreenInEveryLanguage) {
    game.launch();
    for (const auto& l : language::languages()) {
        SCOPED_TRACE(l.code);
        language::use(l.code);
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
