/*
 * Keeps the words of the language in use and looks them up by key, with English behind them. At
 * launch, start picks a language from the stored choice or the system's locales, while choose
 * takes the player's pick and stores it. Both end in use, which loads the word list and points the
 * file service at the language's folder, so words and pictures change together. All of it shares
 * one State, filled at the latest by the first call to text.
 */
#include "game/state/language.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "engine/base/log.h"
#include "engine/services/files.h"
#include "engine/services/settings_store.h"
#include "game/state/settings_keys.h"

namespace language {

namespace {

using Words = std::map<std::string, std::string>;

struct State {
    std::string code = kEnglish;
    Words words;    // the language in use
    Words english;  // stands in for a missing key
    bool loaded = false;
    // Keys already logged as missing, kept across language changes so that each is logged once.
    std::set<std::string> reported;
};

State& state() {
    static State s;
    return s;
}

// "key|text" lines, as the asset build writes them.
Words read_words(const std::string& file) {
    // A missing file gives an empty list, which leaves text() to its fallbacks.
    Words words;
    auto data = engine::FileUtils::instance().read_file(file);
    if (!data) {
        engine::log_line("language", "no word list \"%s\"", file.c_str());
        return words;
    }
    std::istringstream in(*data);
    for (std::string line; std::getline(in, line);) {
        // The first bar splits the line, so the text may hold more of them: "a|b|c" is key "a"
        // with text "b|c". Lines with no bar or no key are skipped, and the first of two equal
        // keys wins.
        const auto bar = line.find('|');
        if (bar == std::string::npos || bar == 0) continue;
        words.emplace(line.substr(0, bar), line.substr(bar + 1));
    }
    return words;
}

std::string folder_of(const std::string& code) { return code == kEnglish ? "" : code; }

bool is_held(const std::string& code) {
    for (const Language& l : languages()) {
        if (l.code == code) return true;
    }
    return false;
}

engine::SettingsStore& store() { return engine::SettingsStore::instance(); }

}  // namespace

// Read once, at the first call, and kept for the life of the process. The list is never empty and
// starts with English, even when the file is missing.
const std::vector<Language>& languages() {
    static const std::vector<Language> list = [] {
        std::vector<Language> found;
        if (auto data = engine::FileUtils::instance().read_file("languages.txt")) {
            std::istringstream in(*data);
            for (std::string line; std::getline(in, line);) {
                const auto bar = line.find('|');
                if (bar == std::string::npos || bar == 0) continue;
                found.push_back({line.substr(0, bar), line.substr(bar + 1)});
            }
        }
        if (found.empty() || found.front().code != kEnglish) {
            found.insert(found.begin(), {kEnglish, "English"});
        }
        return found;
    }();
    return list;
}

const std::string& current() { return state().code; }

// Switches without storing, and returns the code really in use, which is English when the asked
// one is not held.
std::string use(const std::string& asked) {
    State& s = state();
    std::string code = asked;
    if (!is_held(code)) {
        engine::log_line("language", "the game has no language \"%s\"; speaking English",
                         asked.c_str());
        code = kEnglish;
    }
    // The English words come from the plain folder, so they are read with no variant in place.
    engine::FileUtils::instance().set_variant_folder("");
    if (!s.loaded) {
        s.english = read_words("words.txt");
        // Set even if the file was missing, so text() does not try to load again at every call.
        s.loaded = true;
    }
    s.code = code;
    // The folder is spelled out because no variant is set at this point: "de" reads
    // "de/words.txt".
    s.words = code == kEnglish ? s.english : read_words(folder_of(code) + "/words.txt");
    engine::FileUtils::instance().set_variant_folder(folder_of(code));
    return code;
}

// Stores the code that use settled on, not the one asked for.
std::string choose(const std::string& code) {
    const std::string used = use(code);
    store().set_string(settings_keys::kLanguage, used);
    store().flush();
    return used;
}

// A language found through the locales is not stored, so a later launch follows the system again
// until the player chooses.
std::string start(const std::string& locales) {
    const std::string stored = store().get_string(settings_keys::kLanguage);
    if (!stored.empty() && is_held(stored)) return use(stored);
    std::string wanted;
    std::istringstream in(locales);
    for (std::string one; std::getline(in, one, ':');) {
        const std::string code = code_of_locale(one);
        // The first held language wins. The first readable code is remembered only for the log: if
        // "fr_CA:de_DE" arrives and just German is held, "fr" is noted and then "de" is used.
        if (!code.empty() && (is_held(code) || wanted.empty())) {
            if (is_held(code)) return use(code);
            wanted = code;
        }
    }
    if (wanted.empty()) return use(kEnglish);
    return use(wanted);  // not held: logged, English
}

// Takes the leading letters in lower case: "de_DE.UTF-8" gives "de". "C.UTF-8" gives "c", which
// names no language and returns empty, as does any code not two or three letters long.
std::string code_of_locale(const std::string& locale) {
    std::string code;
    for (char c : locale) {
        if (!std::isalpha(static_cast<unsigned char>(c))) break;
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (code == "c" || code == "posix" || code.size() < 2 || code.size() > 3) return "";
    return code;
}

std::string desktop_locales() {
    auto get = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    };
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = get(name);
        if (!locale.empty()) break;
    }
    // As gettext does: LANGUAGE lists the wanted languages, but not for the plain "C" locale.
    const std::string list = get("LANGUAGE");
    // Joined with colons, the form start() splits: "fr:de" and "de_DE.UTF-8" become
    // "fr:de:de_DE.UTF-8", so the plain locale is tried last.
    if (!list.empty() && !code_of_locale(locale).empty()) return list + ":" + locale;
    return locale;
}

// Looks in the current language, then in English, and at last returns the key itself, so a missing
// entry shows on screen instead of failing.
std::string text(const std::string& key) {
    State& s = state();
    if (!s.loaded) use(s.code);
    if (auto it = s.words.find(key); it != s.words.end()) return it->second;
    if (auto it = s.english.find(key); it != s.english.end()) return it->second;
    if (s.reported.insert(key).second) {
        engine::log_line("language", "no words for \"%s\"", key.c_str());
    }
    return key;
}

}  // namespace language
