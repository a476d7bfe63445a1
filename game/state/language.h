#pragma once
// The language the whole game speaks and shows. Every voice, worded picture and on-screen word
// exists in each language the assets hold: English's under their plain names, another's in the
// asset folder named by its code ("it/Vocal_level_1.mp3"), found first while it is in use. The
// words drawn at run time come from that folder's "words.txt".

#include <string>
#include <vector>

namespace language {

/// The language every other one follows, and the one used where a language is missing.
inline constexpr const char* kEnglish = "en";

struct Language {
    std::string code;  // "it"
    std::string name;  // its own name, "Italiano"
};

/// The languages the installed assets hold ("languages.txt"), English first. When that list is
/// missing, English alone.
const std::vector<Language>& languages();

/// Code of the language in use ("en" until another is used).
const std::string& current();

/// Uses `code` for every picture, voice and word asked for from now on (scenes built before keep
/// what they drew). A code the assets do not hold gives English. Returns the code now in use.
std::string use(const std::string& code);

/// A parent's choice: uses `code` and keeps it in the settings store (flushed), so it wins over
/// the system's language at every later start. Returns the code now in use.
std::string choose(const std::string& code);

/// At launch: the stored choice when there is one the assets hold, else the first language of
/// `locales` the assets hold, else English. Returns the code now in use.
std::string start(const std::string& locales);

/// The language code of one locale name: "it_IT.UTF-8", "it-IT", "it@euro" and "IT" give "it";
/// "C", "POSIX" and "" give "" (no language).
std::string code_of_locale(const std::string& locale);

/// The system's languages on the desktop, most wanted first, ':'-separated: LANGUAGE (unless the
/// locale is "C"), then the first of LC_ALL, LC_MESSAGES and LANG that is set.
std::string desktop_locales();

/// The words shown for `key` in the language in use; English's where that language lacks the
/// key, and the key itself where no table has it (logged once).
std::string text(const std::string& key);

}  // namespace language
