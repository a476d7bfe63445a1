// The mindloft program itself, run as a user runs it.

#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/levels/level_registry.h"
#include "game/screens/level_screen.h"
#include "game/state/level_table.h"

namespace {

namespace fs = std::filesystem;

// Starts the built mindloft binary through the shell and judges it by its exit code, its captured
// output and the files it leaves behind. The Cli fixture gives each test a temporary folder, and
// its mindloft helper gives each run a new data folder inside, so progress saved by one run does
// not reach the next. On top of that the tests cover play and replay, refused command lines,
// screenshots, random input and two copies sharing one data folder. A ProgramRun holds the result
// of one such run, with code at -1 if there was no normal exit.
struct ProgramRun {
    int code = -1;
    std::string out, err;
};

// Reads in binary mode so that pictures and reports compare byte for byte. A file that cannot be
// opened gives an empty string, so a caller comparing two files should first check that one has
// content.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Single-quotes a word for the shell.
std::string quoted(const std::string& word) {
    // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class Cli : public ::testing::Test {
  protected:
    void SetUp() override {
        binary_ = fs::path(MINDLOFT_TEST_BINARY_DIR) / "host/desktop/mindloft";
        if (!fs::exists(binary_)) GTEST_SKIP() << "build the mindloft target first: " << binary_;
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/mindloft-cli-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // dir_ is still empty if SetUp skipped the test or could not make the folder, and then
        // there is nothing to remove. The error code overload keeps a failed removal from
        // throwing.
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    /// Runs the program headless with its own data folder. A run that would not end by itself
    /// ends after 10 minutes of game time (a later --frames wins), or after 5 real minutes.
    /// `unprivileged`: as a user without root's right to write anything, so that read-only
    /// folders bite (the test folder is opened to everybody for it).
    ProgramRun mindloft(const std::vector<std::string>& args, bool unprivileged = false) {
        // Appended piece by piece: GCC 12 at -O3 misreads a chained operator+ on a temporary
        // as an overlapping copy (a false -Wrestrict).
        const std::string data = "data" + std::to_string(runs_++);
        std::string command = "timeout 300 ";
        fs::path binary = binary_;
        if (unprivileged && geteuid() == 0) {
            fs::permissions(dir_, fs::perms::all);
            binary = unprivileged_copy();
            command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        }
        command += quoted(binary.string());
        command += " --headless --frames 36000 --data-dir ";
        command += quoted((dir_ / data).string());
        for (const std::string& a : args) command.append(" ").append(quoted(a));
        command.append(" >").append(quoted((dir_ / "out").string()));
        command.append(" 2>").append(quoted((dir_ / "err").string()));
        const int status = std::system(command.c_str());
        ProgramRun r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read_file(dir_ / "out");
        r.err = read_file(dir_ / "err");
        return r;
    }
    /// The program and its assets copied into the test folder, laid out as installed: the build
    /// tree may lie where uid 65534 cannot go (a root user's home).
    fs::path unprivileged_copy() const {
        const fs::path root = dir_ / "program";
        const fs::path binary = root / "bin" / "mindloft";
        if (fs::exists(binary)) return binary;
        fs::create_directories(root / "bin");
        fs::copy_file(binary_, binary);
        fs::create_directories(root / "share" / "mindloft");
        fs::copy(MINDLOFT_TEST_ASSET_DIR, root / "share" / "mindloft" / "assets",
                 fs::copy_options::recursive);
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            fs::permissions(e.path(),
                            fs::perms::others_read |
                                (e.is_directory() || e.path() == binary ? fs::perms::others_exec
                                                                        : fs::perms::none),
                            fs::perm_options::add);
        }
        return binary;
    }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name) << text;
    }

    fs::path binary_, dir_;
    // Numbers the data folders data0, data1 and so on within one test.
    int runs_ = 0;
};

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search resumes one character after the start of a match, so overlapping matches count
    // too: "aa" is found twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(Cli, AutoplayOfLevel1EndsWithOneWinAndLevel2Open) {
    const ProgramRun r = mindloft({"--level", "1", "--autoplay", "--report", "-"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Counts results for all levels, so together with the next check it shows that level 1
    // succeeded and that no other result was reported.
    EXPECT_EQ(count(r.out, "\"success\": "), 1u) << r.out;
    EXPECT_EQ(count(r.out, "\"level\": 1, \"success\": true}"), 1u) << r.out;
    EXPECT_NE(r.out.find("\"Level_2_open\": {\"type\": \"int\", \"value\": 1}"), std::string::npos)
        << r.out;
    // The report shares standard output with whatever else the program prints. Checking both ends
    // shows that no other text stands before or after it.
    EXPECT_EQ(r.out.front(), '{');
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "}\n");
}

TEST_F(Cli, Level1LeftAloneTimesOutOnce) {
    // 7500 steps run 300 past the time-out at 7200, about 5 seconds of game time in which a
    // wrongly repeated result would show.
    const ProgramRun r = mindloft({"--level", "1", "--frames", "7500", "--report", "-"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"steps\": 7500,"), std::string::npos) << r.out;
    EXPECT_EQ(count(r.out, "\"success\": "), 1u) << r.out;
    // Set up before step 0, the level times out 120 s (7200 steps) later.
    EXPECT_NE(r.out.find("{\"step\": 7199, \"level\": 1, \"success\": false}"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"Level_2_open\": {\"type\": \"int\", \"value\": 0}"), std::string::npos);
}

// The desktop's locale variables, set for one test and put back afterwards.
class Locale {
  public:
    explicit Locale(const char* lang) {
        for (const char* name : kNames) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            unsetenv(name);
        }
        if (lang != nullptr) setenv("LANG", lang, 1);
    }
    ~Locale() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
    }

  private:
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(Cli, TheLocaleChoosesTheLanguageTheReportsSoundsShow) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"it_IT.UTF-8", "it/"}, {"ru_RU.UTF-8", "ru/"}, {"pt_BR.UTF-8", "pt/"},
        {"ja_JP.UTF-8", ""},    {"C", ""},
    };
    for (const auto& [lang, folder] : cases) {
        Locale locale(lang);
        const ProgramRun r = mindloft({"--level", "3", "--frames", "180", "--report", "-"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(count(r.out, "\"file\": \"" + folder + "Vocal_level_3.mp3\""), 1u)
            << lang << "\n" << r.out;
    }
}

TEST_F(Cli, RecordedLevel7ReplaysToTheSameReport) {
    const ProgramRun played = mindloft(
        {"--level", "7", "--autoplay", "--record", file("l7.replay"), "--report", file("r1.json")});
    ASSERT_EQ(played.code, 0) << played.err;
    // This run is given neither a level nor autoplay, so the replay file alone has to lead it to
    // level 7 and through it.
    const ProgramRun replayed =
        mindloft({"--replay", file("l7.replay"), "--report", file("r2.json")});
    ASSERT_EQ(replayed.code, 0) << replayed.err;
    const std::string r1 = read_file(file("r1.json"));
    // Comes before the comparison because two missing reports would both read as empty and so
    // count as equal.
    EXPECT_NE(r1.find("\"level\": 7, \"success\": true"), std::string::npos) << r1;
    EXPECT_EQ(read_file(file("r2.json")), r1);
}

TEST_F(Cli, ShotsOfEachSceneAndPopup) {
    const ProgramRun r = mindloft({"--level", "1", "--autoplay", "--shots", file("shots")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(file("shots/000-level_1-L1.png")));
    EXPECT_TRUE(fs::exists(file("shots/001-level_1-L1-popup-success.png")));
    for (const auto& entry : fs::directory_iterator(file("shots"))) {
        // A PNG file starts with a fixed signature of 8 bytes. None of them is zero, so an
        // ordinary string literal can hold it.
        const std::string head = read_file(entry.path()).substr(0, 8);
        EXPECT_EQ(head, "\x89PNG\r\n\x1a\n") << entry.path();
    }
}

TEST_F(Cli, BadInputStopsWithCode2AndSaysWhy) {
    write("bad.replay", "mindloft-replay 1\nseed 4\n12 down 0 10 10\n13 poke 0 10 10\n");
    write("good.replay", "mindloft-replay 1\nseed 4\n");
    write("far.replay", "mindloft-replay 1\n9223372036854775808 key back\n");
    write("raw.replay", "mindloft-replay 1\n1 key back\n\x1b[2J" + std::string(100000, 'x') + "\n");
    fs::copy_file(file("good.replay"), file("r.replay"));
    fs::create_directory(file("sub"));
    const std::string levels = "--level wants a level from 1 to " + std::to_string(level_count());
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--level", "0"}, levels},
        {{"--level", "x"}, levels},
        {{"--level", std::to_string(level_count() + 1)}, levels},
        {{"--seed", "1.5"}, "--seed wants a whole number"},
        {{"--voice-seed", "-3"}, "--voice-seed wants a whole number"},
        {{"--record"}, "--record needs a value FILE"},
        {{"--report", "--autoplay"}, "not the option '--autoplay'"},
        {{"--data-dir", "--headless"}, "--data-dir wants a folder, not the option '--headless'"},
        {{"--replay", file("bad.replay")}, "line 4 \"13 poke 0 10 10\": unknown event \"poke\""},
        {{"--replay", file("far.replay")},
         "line 2 \"9223372036854775808 key back\": step out of range"},
        {{"--replay", file("raw.replay")}, "line 3 \"\\x1b[2J" + std::string(76, 'x') + "...\""},
        {{"--report", file("r.replay"), "--replay", file("./r.replay")}, "the same file"},
        {{"--record", file("one"), "--report", file("one")},
         "--record and --report name the same file"},
        {{"--record", file("sub/../two"), "--report", dir_.string() + "//two"}, "the same file"},
        {{"--record", "/dev/full"}, "cannot write the replay file '/dev/full': No space left"},
        {{"--monkey", "0"}, "--monkey wants a number of inputs from 1 up"},
        {{"--monkey", "5", "--autoplay"}, "--monkey plays alone"},
        {{"--monkey", "5", "--level", "1"}, "--monkey visits every level itself"},
        {{"--chaos", "0", "--level", "1"}, "--chaos wants a number of seconds from 1 to 600"},
        {{"--chaos", "601", "--level", "1"}, "--chaos wants a number of seconds from 1 to 600"},
        {{"--chaos", "5"}, "--chaos plays inside one level: it wants --level N"},
        {{"--chaos", "5", "--level", "1", "--autoplay"}, "--chaos plays alone"},
        {{"--then-autoplay", "--level", "1"}, "--then-autoplay plays on after a replay"},
        {{"--replay", file("good.replay"), "--then-autoplay"}, "the replay must start in a level"},
        {{"--report", "/dev/full", "--frames", "3"}, "cannot write the report to '/dev/full'"},
        {{"--replay", file("missing.replay")}, "cannot read the replay file"},
        {{"--replay", file("good.replay"), "--autoplay"}, "cannot be used together"},
        {{"--replay", file("good.replay"), "--seed", "5"}, "does not match"},
        {{"--replay", file("good.replay"), "--record", file("good.replay")}, "the same file"},
        {{"--report", file("no/such/dir/r.json")}, "cannot write the report file"},
        {{"--record", file("no/such/dir/r.replay")}, "cannot write the replay file"},
        {{"--frame-log", file("frames.log")}, "--frame-log times a window's frames"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const ProgramRun r = mindloft(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(read_file(file("r.replay")), read_file(file("good.replay")));
    EXPECT_FALSE(fs::exists(file("one")));
    EXPECT_FALSE(fs::exists(file("two")));
    for (int n = 1; n <= level_count(); ++n) {
        if (level_is_built(n)) continue;
        const ProgramRun r = mindloft({"--level", std::to_string(n), "--frames", "1"});
        EXPECT_EQ(r.code, 2) << "level " << n;
        EXPECT_NE(r.err.find("level " + std::to_string(n) + " cannot be opened"), std::string::npos)
            << r.err;
        break;  // one unbuilt level shows it
    }
}

// Every output is checked before the first is opened: a run refused for one of them has neither
// made nor emptied the others.
TEST_F(Cli, ARefusedRunLeavesItsOtherOutputsAsTheyWere) {
    write("report.json", "kept");
    fs::create_directory(file("locked"));
    // Leaves the report writable for the other user, so the locked folder is the only reason for
    // the refusal.
    fs::permissions(file("report.json"), fs::perms::all);
    // Reading and entering are allowed but writing is not. Root would ignore this, which is why
    // the runs below are made unprivileged.
    fs::permissions(file("locked"), fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--shots", file("locked")}, "cannot write the screenshot folder"},
        {{"--shots", file("locked/new")}, "cannot write the screenshot folder"},
        {{"--report", file("locked/r.json")}, "cannot write the report file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        // new.replay could be created in the open test folder, so its absence afterwards shows
        // that the run stopped before opening an output.
        std::vector<std::string> args = {"--level", "1", "--autoplay", "--record",
                                         file("new.replay")};
        // The row that tests the report brings its own --report, so the writable one is left out
        // there.
        if (c.args[0] != "--report") args.insert(args.end(), {"--report", file("report.json")});
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun r = mindloft(args, true);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(read_file(file("report.json")), "kept");
        EXPECT_FALSE(fs::exists(file("new.replay")));
        EXPECT_TRUE(fs::is_empty(file("locked")));
    }
}

// Random input over the shell and every built level: no crash, every level still shows its result
// (the time-out comes), and every screen on the way out still answers the back key.
TEST_F(Cli, AShortMonkeyRunOverEveryLevelFindsNoStuckScene) {
    const ProgramRun r = mindloft({"--monkey", "3000", "--seed", "7", "--frames", "10000000"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("monkey: 3000 inputs ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("monkey: no stuck scene, every level showed its result"),
              std::string::npos)
        << r.out;
    std::string levels = "over the shell and levels";
    for (int n : built_levels()) levels += " " + std::to_string(n);
    EXPECT_NE(r.out.find(levels + "\n"), std::string::npos) << r.out;
    // Each level's stop ends with its result and three screens answering the back key.
    const auto built = built_levels().size();
    EXPECT_NE(r.out.find("results seen " + std::to_string(built) + " "), std::string::npos)
        << r.out;
    // The child found the ways out (the gate came up), and none of them let it out.
    EXPECT_EQ(r.out.find("parents' gate shown 0 times"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("parents' gate shown "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("monkey: addresses opened 0\n"), std::string::npos) << r.out;
}

// The soak's player: the whole game again from the title screen each time it is done.
// A child's random input in level 4, then its solver: the run says how the level ended. Its
// recording cut where the solver took over is the child's part alone, and the solver plays on
// from the end of that replay just the same.
TEST_F(Cli, ChaosThenTheSolverAndTheChildsPartReplayedThenSolved) {
    const ProgramRun chaos = mindloft({"--level", "4", "--chaos", "15", "--seed", "3", "--record",
                                       file("chaos.replay"), "--report", file("r1.json")});
    ASSERT_EQ(chaos.code, 0) << chaos.err;
    EXPECT_NE(chaos.out.find("level 4 won after the hand-over (hand-over at step 9"),
              std::string::npos)
        << chaos.out;
    const std::string r1 = read_file(file("r1.json"));
    EXPECT_NE(r1.find("\"outcome\": {\"level\": 4, \"result\": \"won\", \"before_hand_over\": "
                      "false, \"hand_over_step\": 9"),
              std::string::npos)
        << r1;
    EXPECT_EQ(count(r1, "\"success\": "), 1u);

    // The child's part: the recording up to the hand-over line.
    const std::string recorded = read_file(file("chaos.replay"));
    const auto cut = recorded.find("# the solver takes over at step ");
    ASSERT_NE(cut, std::string::npos) << recorded;
    write("child.replay", recorded.substr(0, cut));
    ASSERT_GT(count(recorded.substr(0, cut), " down "), 5u);
    ASSERT_GT(count(recorded.substr(cut), " down "), 0u);  // the solver's drags

    const ProgramRun replayed = mindloft(
        {"--replay", file("child.replay"), "--then-autoplay", "--report", file("r2.json")});
    ASSERT_EQ(replayed.code, 0) << replayed.err;
    EXPECT_NE(replayed.out.find("level 4 won after the hand-over"), std::string::npos)
        << replayed.out;
}

// A run where the solver takes over and the level then times out says so and exits with 4.
TEST_F(Cli, AHandOverThatIsNotWonExitsWith4) {
    // The level stays on the screen, but nothing the solver does counts: its input ends before
    // the solver starts and the countdown runs out first.
    write("late.replay", "mindloft-replay 1\nseed 2\nstart level 1\n7150 down 0 5 5\n");
    const ProgramRun r = mindloft({"--replay", file("late.replay"), "--then-autoplay"});
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.out.find("level 1 timed out after the hand-over (hand-over at step 7151, result "
                         "at step 7200)"),
              std::string::npos)
        << r.out;
}

// The soak's player: the whole game again from the title screen each time it is done.
TEST_F(Cli, RepeatedAutoplayPlaysTheWholeGameAgain) {
    // At 60 steps a second, 45000 frames are 750 seconds of game time, and two whole rounds have
    // to fit into that.
    const ProgramRun r = mindloft({"--autoplay", "--repeat", "--seed", "3", "--frames", "45000"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("autoplay: round 1 ended"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("autoplay: round 2 ended"), std::string::npos) << r.err;
    // Without --autoplay there is nothing to repeat, so the program refuses the option when it
    // stands alone.
    const ProgramRun alone = mindloft({"--repeat", "--frames", "5"});
    EXPECT_EQ(alone.code, 2);
    EXPECT_NE(alone.err.find("--repeat plays the whole game again"), std::string::npos)
        << alone.err;
}

// Colour of one pixel of a PNG (image rows top down).
SDL_Color pixel_of(const std::string& png, int x, int y) {
    // Returned unchanged, as all zeros, when the picture cannot be loaded or converted.
    SDL_Color c{0, 0, 0, 0};
    SDL_Surface* raw = IMG_Load(png.c_str());
    if (!raw) return c;
    // Converting gives the bytes in the order red, green, blue, alpha, whatever pixel format the
    // file was loaded in.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) return c;
    // Rows may be padded, so the row offset uses the pitch and not the width times 4. The position
    // is not checked and must lie inside the picture.
    const auto* p = static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4;
    c = {p[0], p[1], p[2], p[3]};
    SDL_FreeSurface(s);
    return c;
}

// Adds up the differences in red, green and blue and leaves alpha out, giving 0 to 765. For
// example (10, 20, 30) and (40, 20, 0) are 30 + 0 + 30 = 60 apart, which the callers below still
// count as too close.
int colour_distance(SDL_Color a, SDL_Color b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

TEST_F(Cli, ReplayedMenuTourLeavesAPictureOfEveryStateItReached) {
    const std::string tour = std::string(MINDLOFT_SOURCE_DIR) + "/tests/e2e/data/shell-tour.replay";
    const ProgramRun r = mindloft({"--replay", tour, "--shots", file("shots")});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(file("shots")))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {
        "000-SplashScreen-L0.png",
        "001-Main_Screen-L0.png",
        "002-Level_Screen-L0-after-input.png",  // page 1
        "003-Level_Screen-L0.png",
        "004-Level_Screen-L0-after-input.png",  // page 2
        "005-Level_Screen-L0-after-input.png",  // page 3
        "006-Level_Screen-L0-after-input.png",  // page 4, the last
        "007-Main_Screen-L0-after-input.png",   // Home
        "008-Main_Screen-L0.png",
        "009-level_1-L1.png",
        "010-level_1-L1-after-input.png",  // the settings panel fanned out
    };
    ASSERT_EQ(names, expected);
    const std::string shots = file("shots") + "/";
    ASSERT_EQ(Level_Screen::pages(), 5) << "the tour pages four times to reach the last page; "
                                           "record it again for another number of pages";
    // On the last page Next is dimmed; on page 1 it is not (image rows run top down).
    EXPECT_GT(colour_distance(pixel_of(shots + expected[2], 957, 768 - 58),
                              pixel_of(shots + expected[6], 957, 768 - 58)),
              60);
    // The fanned-out panel shows its share button where the closed panel shows the scene.
    EXPECT_GT(colour_distance(pixel_of(shots + expected[9], 360, 56),
                              pixel_of(shots + expected[10], 360, 56)),
              60);
}

// Two copies started at once on one fresh data folder: both create or open the store, neither
// gives up on the other's lock ("database is locked"), and both end normally.
TEST_F(Cli, TwoCopiesStartedAtOnceOnAFreshDataFolderBothRun) {
    // Whether the two copies really collide depends on timing, so the start is repeated, each time
    // on a folder that does not exist yet.
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string data = file("shared" + std::to_string(round));
        // Built by hand because the fixture's helper waits for each run to end and gives it a data
        // folder of its own.
        std::string one = "timeout 60 " + quoted(binary_.string()) +
                          " --headless --frames 5 --data-dir " + quoted(data);
        // The first copy runs in the background and the second in front. The second's code is
        // saved in b before wait replaces it with the first's. One exit code then carries both: 2
        // from the first copy alone gives 32, 2 from the second alone gives 2.
        const std::string command = "(" + one + " >/dev/null 2>" + quoted(file("err-a")) + " & " +
                                    one + " >/dev/null 2>" + quoted(file("err-b")) +
                                    "; b=$?; wait $!; a=$?; exit $((a * 16 + b)))";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(file("err-a")) << read_file(file("err-b"));
    }
}

TEST_F(Cli, HelpListsTheCommandLine) {
    const ProgramRun r = mindloft({"--help"});
    ASSERT_EQ(r.code, 0);
    // Looks just for the presence of each option in the text, so a new option has to be added to
    // this list to be covered.
    for (const char* option :
         {"--headless", "--level N", "--autoplay", "--seed N", "--voice-seed N", "--record FILE",
          "--replay FILE", "--report FILE", "--shots DIR", "--data-dir DIR", "--frames N",
          "--window WxH", "--fullscreen", "--help", "--version"}) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
    const ProgramRun v = mindloft({"--version"});
    EXPECT_EQ(v.code, 0);
    // Matches at position 0 only, so the output must begin with the program name, while the
    // version after it may change freely.
    EXPECT_EQ(v.out.rfind("mindloft ", 0), 0u) << v.out;
}

}  // namespace
