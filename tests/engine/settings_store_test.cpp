/*
 * Exercises the settings store against real SQLite files, each test in a temporary folder of its
 * own. Values go from memory through flush or close into the file, and are then read back through
 * a reopened or second store, so what is checked is what was saved. Other tests put unusable,
 * foreign or unwritable files in the store's place and check whether it starts empty with the old
 * file moved aside, or keeps its values read-only. The last one kills a writing child process over
 * and over and compares the file with what the child reported through a pipe.
 */
#include "engine/services/settings_store.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "engine/base/log.h"

namespace {

namespace fs = std::filesystem;
using engine::SettingEntry;
using engine::SettingsStore;
using engine::SettingType;

// Binary mode keeps the bytes exact for the before and after comparisons. A file that cannot be
// opened reads as an empty string.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_all(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Looks at the folder itself, not below it, and matches the marker anywhere in the name. The
// folder must exist, or the iterator throws.
std::vector<std::string> corrupt_copies(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().find(".corrupt-") != std::string::npos) {
            out.push_back(e.path().string());
        }
    }
    return out;
}

// A folder per test means that corrupt copies counted in it can come from that test alone.
class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/mindloft-settings-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        db_ = dir_ + "/settings.db";
    }
    void TearDown() override {
        // Tests that silence expected errors leave logging off; turning it on here also covers a
        // test that stopped at a failed assertion.
        engine::set_log_enabled(true);
        // With an error code, remove_all reports a failed clean-up here instead of throwing out of
        // the fixture.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string dir_;
    std::string db_;
};

TEST_F(SettingsStoreTest, TypesRoundTripAcrossReopen) {
    // Quotes and SQL in the key would break or change a statement put together by pasting text, so
    // the key must come back unchanged.
    const std::string odd_key = "it's \"quoted\"'); DROP TABLE settings; --";
    // The length 10 is given because the text holds a nul: 3 letters, the nul and 6 more. Without
    // it the string would end after "nul".
    const std::string odd_value = std::string("nul\0inside", 10) + " caf\xC3\xA9 '; --";
    {
        SettingsStore s;
        ASSERT_TRUE(s.open(db_));
        s.set_bool("isMusicOn", true);
        s.set_bool("isSoundOn", false);
        s.set_int("Level_1_open", 1);
        s.set_int("min", INT_MIN);
        s.set_int("max", INT_MAX);
        s.set_float("AdScaleRatio", 1.0f);
        s.set_float("tenth", 0.1f);
        s.set_float("tiny", FLT_TRUE_MIN);
        s.set_float("huge", -INFINITY);
        s.set_float("nan", NAN);
        s.set_string("empty", "");
        s.set_string(odd_key, odd_value);
        EXPECT_TRUE(s.dirty());
        ASSERT_TRUE(s.flush());
        EXPECT_FALSE(s.dirty());
    }
    // A new object on the same path: the first one is gone, so these values can come from the file
    // alone.
    SettingsStore s;
    ASSERT_TRUE(s.open(db_));
    EXPECT_TRUE(s.get_bool("isMusicOn"));
    EXPECT_FALSE(s.get_bool("isSoundOn", true));
    EXPECT_EQ(s.get_int("Level_1_open"), 1);
    EXPECT_EQ(s.get_int("min"), INT_MIN);
    EXPECT_EQ(s.get_int("max"), INT_MAX);
    EXPECT_EQ(s.get_float("AdScaleRatio"), 1.0f);
    EXPECT_EQ(s.get_float("tenth"), 0.1f);
    EXPECT_EQ(s.get_float("tiny"), FLT_TRUE_MIN);
    EXPECT_EQ(s.get_float("huge"), -INFINITY);
    // NaN is unequal even to itself, hence isnan. SQLite turns a NaN bound as a double into NULL,
    // so the type is checked as well as the value.
    EXPECT_TRUE(std::isnan(s.get_float("nan")));
    EXPECT_EQ(s.type_of("nan"), SettingType::Float);
    EXPECT_TRUE(s.has("empty"));
    // The default "x" tells a stored empty string from an absent key.
    EXPECT_EQ(s.get_string("empty", "x"), "");
    EXPECT_EQ(s.get_string(odd_key), odd_value);

    const auto entries = s.entries();
    // Two bools, three ints, five floats and two strings.
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const auto& a, const auto& b) { return a.key < b.key; }));
    // Keys compare by byte, so capitals sort before small letters and "AdScaleRatio" comes first.
    EXPECT_EQ(entries.front(), (SettingEntry{"AdScaleRatio", 1.0f}));
    EXPECT_EQ(entries.front().type(), SettingType::Float);
    EXPECT_STREQ(engine::setting_type_name(entries.front().type()), "float");
}

TEST_F(SettingsStoreTest, AbsentKeysGiveDefaults) {
    SettingsStore s;
    ASSERT_TRUE(s.open(db_));
    EXPECT_FALSE(s.has("isGameLaunchFirstTime"));
    EXPECT_FALSE(s.get_bool("isGameLaunchFirstTime"));
    EXPECT_TRUE(s.get_bool("isGameLaunchFirstTime", true));
    EXPECT_EQ(s.get_int("isReviewCancle"), 0);
    EXPECT_EQ(s.get_int("isReviewCancle", 7), 7);
    EXPECT_EQ(s.get_float("AdScaleRatio"), 0.f);
    EXPECT_EQ(s.get_string("name", "none"), "none");
    EXPECT_EQ(s.type_of("name"), std::nullopt);
    // Asking for an absent key with a default must not create an entry for it.
    EXPECT_TRUE(s.entries().empty());
    EXPECT_TRUE(s.flush());  // nothing to write is not a failure
}

TEST_F(SettingsStoreTest, ReadingAnotherTypeConverts) {
    SettingsStore s;
    ASSERT_TRUE(s.open(db_));
    s.set_bool("b", true);
    s.set_int("i", -7);
    s.set_float("f", 2.75f);
    s.set_float("big", 1e20f);
    s.set_float("nan", NAN);
    s.set_string("s_int", "42");
    s.set_string("s_float", "0.5");
    s.set_string("s_true", "TRUE");
    s.set_string("s_no", "no");
    s.set_string("s_junk", "12 apples");

    EXPECT_EQ(s.get_int("b"), 1);
    EXPECT_EQ(s.get_float("b"), 1.f);
    EXPECT_EQ(s.get_string("b"), "true");
    EXPECT_TRUE(s.get_bool("i"));
    EXPECT_EQ(s.get_float("i"), -7.f);
    EXPECT_EQ(s.get_string("i"), "-7");
    EXPECT_TRUE(s.get_bool("f"));
    // The fraction is cut off, not rounded: 2.75 gives 2, not 3.
    EXPECT_EQ(s.get_int("f"), 2);
    EXPECT_EQ(s.get_string("f"), "2.75");
    // 1e20 is far outside the range of int and is held at the limit, while NaN on the next line
    // has no nearest int and gives the default.
    EXPECT_EQ(s.get_int("big"), INT_MAX);
    EXPECT_EQ(s.get_int("nan", 5), 5);
    EXPECT_EQ(s.get_int("s_int"), 42);
    EXPECT_EQ(s.get_float("s_float"), 0.5f);
    EXPECT_TRUE(s.get_bool("s_true"));
    // The default is the opposite of the expected answer, so "no" must really be read as false and
    // not just fall back.
    EXPECT_FALSE(s.get_bool("s_no", true));
    // The whole text has to be a number: the leading 12 is not used, and the default comes back.
    EXPECT_EQ(s.get_int("s_junk", -1), -1);
    EXPECT_EQ(s.get_float("s_junk", -1.f), -1.f);
    EXPECT_TRUE(s.get_bool("s_junk", true));

    // Setting another type replaces the stored type.
    s.set_string("i", "now text");
    ASSERT_TRUE(s.flush());
    s.close();
    // The same object is opened again after close, so the new type has to come from the file.
    ASSERT_TRUE(s.open(db_));
    EXPECT_EQ(s.type_of("i"), SettingType::String);
    EXPECT_EQ(s.get_string("i"), "now text");
}

TEST_F(SettingsStoreTest, EraseClearAndUnflushedWrites) {
    SettingsStore s;
    ASSERT_TRUE(s.open(db_));
    s.set_int("a", 1);
    s.set_int("b", 2);
    s.set_int("c", 3);
    ASSERT_TRUE(s.flush());
    s.erase("b");
    EXPECT_FALSE(s.has("b"));
    ASSERT_TRUE(s.flush());

    // A second connection sees only what was flushed.
    s.set_int("a", 10);
    {
        // The first store is still open here with a = 10 pending, so this also shows that two
        // connections can share the file.
        SettingsStore other;
        ASSERT_TRUE(other.open(db_));
        EXPECT_EQ(other.get_int("a"), 1);
        EXPECT_FALSE(other.has("b"));
        EXPECT_EQ(other.get_int("c"), 3);
    }
    // Closing saves what is still pending rather than losing it.
    s.close();
    // close empties the values in memory too, so a closed store does not go on answering from the
    // old file.
    EXPECT_FALSE(s.has("a"));
    ASSERT_TRUE(s.open(db_));
    EXPECT_EQ(s.get_int("a"), 10);

    // The clear and the set after it go out in one flush: the old keys a and c must vanish and the
    // new key must survive.
    s.clear();
    s.set_int("after_clear", 1);
    ASSERT_TRUE(s.flush());
    s.close();
    ASSERT_TRUE(s.open(db_));
    ASSERT_EQ(s.entries().size(), 1u);
    EXPECT_EQ(s.get_int("after_clear"), 1);
}

// The commit observer hears of every flush that reached the file, and of nothing else: not a
// flush with nothing to save, not one that failed.
TEST_F(SettingsStoreTest, CommitObserverHearsOfEachCommitOnly) {
    engine::set_log_enabled(false);
    // Declared before the store, so it outlives the observer that holds a reference to it.
    int commits = 0;
    SettingsStore s;
    s.set_commit_observer([&] { ++commits; });
    ASSERT_TRUE(s.open(db_));
    EXPECT_TRUE(s.flush());
    EXPECT_EQ(commits, 0);
    s.set_int("a", 1);
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(commits, 1);
    // Removing a key is a change to save, so an erase on its own makes a commit.
    s.erase("a");
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(commits, 2);
    s.set_int("b", 1);
    s.close();  // closing flushes what is pending
    EXPECT_EQ(commits, 3);

    // SQLite creates a missing file but not a missing folder, so this open fails and the flush
    // below has no file to reach.
    EXPECT_FALSE(s.open(dir_ + "/missing-folder/settings.db"));
    s.set_int("c", 1);
    EXPECT_FALSE(s.flush());
    EXPECT_EQ(commits, 3);
}

// Builds a real store with a few keys and returns its bytes.
std::string make_store_bytes(const std::string& path) {
    SettingsStore s;
    s.open(path);
    for (int i = 1; i <= 20; ++i) s.set_int("Level_" + std::to_string(i) + "_open", i % 2);
    // 5000 bytes do not fit in one 4096-byte page, which helps the file grow to the three pages
    // the damage test asks for.
    s.set_string("long", std::string(5000, 'x'));
    s.flush();
    // Closed before reading: with a write-ahead log, flushed data may still sit in the file beside
    // the database until the last connection closes.
    s.close();
    return read_all(path);
}

TEST_F(SettingsStoreTest, UnusableFilesAreMovedAsideAndTheStoreStartsEmpty) {
    // The fixed seed gives the same garbage and the same damage on every run.
    std::mt19937 rng(7);
    std::string garbage(3000, '\0');
    for (char& c : garbage) c = static_cast<char>(rng());

    std::string damaged = make_store_bytes(dir_ + "/template.db");
    ASSERT_GE(damaged.size(), 3 * 4096u);
    // Overwrites bytes 4104 to 4295, inside the second 4096-byte page. The first page with
    // SQLite's file header stays whole, so the file still looks like a database and the damage
    // shows when the table is read.
    for (std::size_t i = 4096 + 8; i < 4096 + 200; ++i) damaged[i] = static_cast<char>(rng());

    std::string foreign;
    {
        // A sound SQLite file without a settings table, so being readable is not enough to be
        // accepted as a store.
        const std::string path = dir_ + "/foreign.db";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE scores (name TEXT, points INTEGER);"
                               "INSERT INTO scores VALUES ('a', 1);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        foreign = read_all(path);
    }

    const std::pair<const char*, std::string> cases[] = {
        {"garbage bytes", garbage},
        {"text file", "isMusicOn=1\nisSoundOn=1\n"},
        {"damaged table page", damaged},
        {"another program's database", foreign},
    };
    engine::set_log_enabled(false);
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        write_all(db_, bytes);
        SettingsStore s;
        // open still succeeds, because a fresh store takes the place of the file moved aside.
        ASSERT_TRUE(s.open(db_));
        EXPECT_TRUE(s.entries().empty());
        ASSERT_TRUE(s.moved_aside_to().has_value());
        const std::string moved = *s.moved_aside_to();
        // rfind with start position 0 can match only at the beginning, so this tests for a prefix.
        EXPECT_EQ(moved.rfind(db_ + ".corrupt-", 0), 0u) << moved;
        EXPECT_EQ(read_all(moved), bytes) << "the evidence must be kept byte for byte";

        // The replacement must be a proper store: it saves, and the next open accepts it without
        // moving anything aside again.
        s.set_bool("isMusicOn", true);
        ASSERT_TRUE(s.flush());
        s.close();
        ASSERT_TRUE(s.open(db_));
        EXPECT_FALSE(s.moved_aside_to().has_value());
        EXPECT_TRUE(s.get_bool("isMusicOn"));
        s.close();
        // Clears the way for the next case; the copies moved aside stay for the count after the
        // loop.
        fs::remove(db_);
    }
    // Several failures within one second each keep their own copy.
    EXPECT_EQ(corrupt_copies(dir_).size(), std::size(cases));
}

TEST_F(SettingsStoreTest, EmptyFileIsAFreshStore) {
    // SQLite takes a file of zero length for a new, empty database, so there is nothing here to
    // move aside.
    write_all(db_, "");
    SettingsStore s;
    ASSERT_TRUE(s.open(db_));
    EXPECT_FALSE(s.moved_aside_to().has_value());
    s.set_int("x", 1);
    EXPECT_TRUE(s.flush());
    EXPECT_TRUE(corrupt_copies(dir_).empty());
}

TEST_F(SettingsStoreTest, UnwritableLocationKeepsValuesInMemoryAndReportsFailure) {
    engine::set_log_enabled(false);
    SettingsStore s;
    EXPECT_FALSE(s.open(dir_ + "/missing-folder/settings.db"));
    EXPECT_FALSE(s.is_open());
    s.set_int("Level_2_open", 1);
    EXPECT_EQ(s.get_int("Level_2_open"), 1);
    EXPECT_FALSE(s.flush());
    // The failed flush leaves the change marked as unsaved.
    EXPECT_TRUE(s.dirty());
    EXPECT_FALSE(fs::exists(dir_ + "/missing-folder"));
}

// Runs `check` where permissions bite: as root (who may write anything) in a child process that
// has given up its rights. Returns what went wrong, empty when the check passed.
std::string unprivileged(const std::function<std::string()>& check) {
    if (geteuid() != 0) return check();
    int fds[2];
    // The child has its own copy of memory, so its message has to come back through a pipe.
    if (pipe(fds) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string problem;
        // The group goes first: once the user id is given up, the process no longer has the right
        // to change its group.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            problem = "cannot drop privileges";
        } else {
            problem = check();
        }
        if (!problem.empty() && write(fds[1], problem.data(), problem.size()) < 0) _exit(2);
        // _exit ends the child at once, without running the exit handlers and static destructors
        // it inherited from the test program.
        _exit(0);
    }
    // read reports the end only when every write end is closed, so the parent must close its own
    // or the loop below would never finish.
    close(fds[1]);
    std::string problem;
    char buf[256];
    ssize_t n;
    // Reads to the end before waiting, so a child with a long message cannot block on a full pipe
    // while the parent waits for it.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        problem.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A crash or a non-zero exit counts as a failure even when no message came through.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) problem += " (child failed)";
    return problem;
}

// A store that can be read but not written (the file or its folder read-only) keeps its values
// and is never taken for corrupt; it saves nothing and says so.
TEST_F(SettingsStoreTest, AReadableStoreThatCannotBeWrittenIsOpenedReadOnly) {
    engine::set_log_enabled(false);
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "read-only folder" : "read-only file");
        {
            SettingsStore s;
            ASSERT_TRUE(s.open(db_));
            s.set_int("Level_5_open", 1);
            s.set_bool("isSoundOn", false);
            ASSERT_TRUE(s.flush());
        }
        const std::string before = read_all(db_);
        // mkdtemp makes the folder private to its owner. When run as root the check happens under
        // another user id, which needs these rights to reach the file at all.
        fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(db_,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        // Takes away the owner's right to write in the folder as well, which matters when the
        // tests run as an ordinary user who owns it.
        if (folder)
            fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
        const std::string path = db_;
        const std::string problem = unprivileged([path] {
            // Problems are returned as text because a failed expectation inside the child would
            // not reach the parent's test result.
            SettingsStore s;
            if (!s.open(path)) return std::string("not opened");
            if (!s.read_only()) return std::string("not read-only");
            if (s.get_int("Level_5_open") != 1) return std::string("progress lost");
            if (s.get_bool("isSoundOn", true)) return std::string("switch lost");
            s.set_int("Level_6_open", 1);
            if (s.flush()) return std::string("a flush that saved nothing reported success");
            if (s.get_int("Level_6_open") != 1) return std::string("value not kept in memory");
            return std::string();
        });
        EXPECT_EQ(problem, "");
        // The folder becomes writable again first, since removing the file below needs write
        // permission on the folder.
        fs::permissions(dir_, fs::perms::owner_all);
        fs::permissions(db_, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_TRUE(corrupt_copies(dir_).empty());
        EXPECT_EQ(read_all(db_), before);
        fs::remove(db_);
    }
}

// A store that opens but cannot be written now (here its journal cannot be made, as on a full
// disk or after an I/O error) keeps the values it holds, read-only, instead of showing saved
// progress as lost.
TEST_F(SettingsStoreTest, AStoreThatFailsToWriteOnOpeningKeepsItsValuesReadOnly) {
    engine::set_log_enabled(false);
    {
        SettingsStore s;
        ASSERT_TRUE(s.open(db_));
        s.set_int("Level_5_open", 1);
        s.set_bool("isMusicOn", false);
        ASSERT_TRUE(s.flush());
    }
    const std::string before = read_all(db_);
    // A directory of this name keeps SQLite from creating its write-ahead log there.
    fs::create_directory(db_ + "-wal");  // where the journal must go
    SettingsStore s;
    ASSERT_TRUE(s.open(db_));
    EXPECT_TRUE(s.read_only());
    EXPECT_EQ(s.get_int("Level_5_open"), 1);
    // The stored value is false and the default true, so a lost value would show.
    EXPECT_FALSE(s.get_bool("isMusicOn", true));
    s.set_int("Level_6_open", 1);
    EXPECT_FALSE(s.flush());
    EXPECT_EQ(s.get_int("Level_6_open"), 1);
    s.close();
    EXPECT_TRUE(corrupt_copies(dir_).empty());
    EXPECT_EQ(read_all(db_), before);
    fs::remove(db_ + "-wal");
}

// A settings table of another shape would make every save fail; it goes aside like a corrupt
// store (the copy kept) and the store starts afresh and saves again.
TEST_F(SettingsStoreTest, ASettingsTableOfAnotherShapeIsMovedAside) {
    engine::set_log_enabled(false);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
        // Rows of this table can be read, but owner may not be null and has no default, so an
        // insert that names only key, type and value is refused.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE settings (key TEXT PRIMARY KEY, type TEXT, value, "
                               "owner TEXT NOT NULL);"
                               "INSERT INTO settings VALUES ('Level_2_open', 'int', 1, 'x');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    SettingsStore s;
    ASSERT_TRUE(s.open(db_));
    ASSERT_TRUE(s.moved_aside_to().has_value());
    EXPECT_TRUE(s.entries().empty());
    s.set_int("Level_3_open", 1);
    EXPECT_TRUE(s.flush());
    s.close();
    ASSERT_TRUE(s.open(db_));
    EXPECT_EQ(s.get_int("Level_3_open"), 1);
    // Still one copy: the second open accepted the new store.
    EXPECT_EQ(corrupt_copies(dir_).size(), 1u);
}

// ---- Crash safety ----

std::string payload(int counter) {
    // Longer than a database page, so a torn write would show as a mismatch.
    std::string s;
    while (s.size() < 6000) s += std::to_string(counter) + ':';
    // The text depends on the counter alone, so the parent can rebuild it for comparison:
    // payload(12) is "12:" 2000 times, 6000 bytes.
    return s;
}

// Child process: counts up forever, reporting each value whose flush returned true.
[[noreturn]] void run_writer(const std::string& path, int report_fd) {
    // The kernel kills this process when its parent dies, so the endless loop does not outlive an
    // aborted test run.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    engine::set_log_enabled(false);
    SettingsStore s;
    // The exit codes 3, 4 and 5 tell a failed open, flush and report apart; the parent prints the
    // code if the writer ends by itself.
    if (!s.open(path)) _exit(3);
    // Carries on from the last commit of the round before, or from 0 in a new store.
    int counter = s.get_int("counter");
    for (;;) {
        ++counter;
        // These four values go out in one flush and all follow from counter, so a commit saved in
        // part would show as a mismatch.
        s.set_int("counter", counter);
        s.set_string("payload", payload(counter));
        s.set_int("mirror", counter);
        s.set_float("half", static_cast<float>(counter) / 2);
        if (!s.flush()) _exit(4);
        // Reported only after the flush returned true. So small a write to a pipe is not split, so
        // the parent reads whole numbers; a kill just before it leaves a commit without a report.
        if (write(report_fd, &counter, sizeof counter) != sizeof counter) _exit(5);
    }
}

// Kills and reaps the writer if an assertion leaves the round early.
struct ChildGuard {
    pid_t pid;
    // Set once the parent has waited for the child; after that the pid may belong to another
    // process and must not be signalled.
    bool reaped = false;
    ~ChildGuard() {
        if (reaped) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

TEST_F(SettingsStoreTest, SigkillAtAnyMomentLeavesOldOrNewValues) {
    constexpr int kRounds = 300;
    // The seed repeats the delays, but where a kill strikes still depends on scheduling.
    std::mt19937 rng(12345);
    // Even rounds kill up to 12 ms after the fork, often while the store is still opening; odd
    // rounds wait for the first confirmed flush and kill up to 4 ms later, in the write loop.
    std::uniform_int_distribution<int> after_fork_us(0, 12000), after_flush_us(0, 4000);

    int last = 0;
    int confirmed_total = 0;
    int reports_cut_off = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child opens its own connection: SQLite connections must not cross a fork.
            close(fds[0]);
            run_writer(db_, fds[1]);
        }
        ChildGuard guard{pid};
        // Without this the parent would hold a write end itself, and the read loop below would
        // wait forever after the writer's death.
        close(fds[1]);
        if (round % 2 == 0) {
            usleep(static_cast<useconds_t>(after_fork_us(rng)));
        } else {
            // poll waits up to ten seconds but takes nothing out of the pipe, so the first report
            // is still there to be counted below.
            pollfd pfd{fds[0], POLLIN, 0};
            ASSERT_EQ(poll(&pfd, 1, 10000), 1) << "the writer never confirmed a flush";
            usleep(static_cast<useconds_t>(after_flush_us(rng)));
        }
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        guard.reaped = true;
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer exited by itself with " << WEXITSTATUS(status);

        // Starts from the counter found in the round before, so a round killed before its first
        // report expects that value or one more.
        int highest = last;
        int value = 0;
        // What the writer put in the pipe stays readable after its death, and the loop ends when
        // the pipe is empty.
        while (read(fds[0], &value, sizeof value) == sizeof value) {
            ASSERT_EQ(value, highest + 1);
            highest = value;
            ++confirmed_total;
        }
        close(fds[0]);

        SettingsStore s;
        ASSERT_TRUE(s.open(db_));
        // A kill in mid-write must never make the store look corrupt on the next open.
        ASSERT_FALSE(s.moved_aside_to().has_value());
        const int counter = s.get_int("counter");
        // Every reported flush is there; at most one more commit whose report was cut off.
        ASSERT_GE(counter, highest);
        // For example, with last = 40 and reports 41 and 42, the file must hold 42, or 43 if the
        // kill fell between the commit and its report.
        ASSERT_LE(counter, highest + 1);
        reports_cut_off += counter == highest + 1;
        // At 0 no commit was ever made, so the other keys do not exist yet.
        if (counter > 0) {
            ASSERT_EQ(s.get_int("mirror"), counter);
            ASSERT_EQ(s.get_string("payload"), payload(counter));
            ASSERT_EQ(s.get_float("half"), static_cast<float>(counter) / 2);
        }
        // Takes the counter from the file, not the highest report, because the next writer resumes
        // from what was committed.
        last = counter;
    }
    // Recorded, not asserted, because both totals vary with timing.
    RecordProperty("confirmed_flushes", confirmed_total);
    RecordProperty("reports_cut_off", reports_cut_off);
}

}  // namespace
