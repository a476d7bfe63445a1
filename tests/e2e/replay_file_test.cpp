/*
 * Checks the replay text format in both directions: format_replay turns a script into text, and
 * parse_replay_text turns text back into a script. The first test builds events with the small
 * helpers, writes them, reads them back and compares bit patterns. Later tests feed handwritten
 * text and expect either exact events or a ReplayFormatError carrying line number, line text and
 * reason. ReplayReader is driven directly to show that events come out one call at a time. The
 * tests share no mutable state, so their order does not matter.
 */
#include "host/desktop/replay.h"
#include "game/state/level_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using autoplay::format_replay;
using autoplay::parse_replay_text;
using autoplay::ReplayFormatError;
using autoplay::ReplayScript;
using engine::InputEvent;
using engine::TouchPhase;

// Fields a touch does not use keep their InputEvent defaults. The round-trip test compares just
// the fields that belong to each event type, so a new touch field has to be added both here and
// there to be covered.
InputEvent touch(TouchPhase phase, int id, float x, float y) {
    InputEvent e;
    e.type = InputEvent::Type::touch;
    e.phase = phase;
    e.id = id;
    e.location = {x, y};
    return e;
}

InputEvent back(bool pressed) {
    InputEvent e;
    e.type = InputEvent::Type::key;
    e.key = engine::kKeyBack;
    e.pressed = pressed;
    return e;
}

// The fourth member is fixed at 0 and is not compared after reading back, because a tilt line
// carries X, Y and Z alone.
InputEvent tilt(double x, double y, double z) {
    InputEvent e;
    e.type = InputEvent::Type::acceleration;
    e.acceleration = {x, y, z, 0};
    return e;
}

// Compares the representation, not the value: with == a -0.0f that came back as 0.0f would still
// pass.
bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
// Acceleration is held in doubles. Without this overload they would convert silently to float, and
// lost low bits would go unnoticed.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(ReplayFile, WrittenFileReadsBackBitForBit) {
    ReplayScript script;
    // Negative and too wide for 32 bits, so both the sign and the full width must survive.
    script.seed = -1234567890123L;
    // This is 18446744073709551615, which does not fit a signed 64-bit integer, so it must be read
    // as unsigned.
    script.voice_seed = std::numeric_limits<std::uint64_t>::max();
    script.start_level = 13;
    // Values that lose bits when printed with too few digits, and extremes of the float range.
    script.events = {
        {0, touch(TouchPhase::began, 0, 0.1f, 517.95f)},
        {0, touch(TouchPhase::moved, 3, 1.0f / 3.0f, -0.0f)},
        {7, touch(TouchPhase::ended, 3, std::numeric_limits<float>::denorm_min(), 1e30f)},
        {9, back(true)},
        {9, back(false)},
        {12, tilt(0.1, -1.0 / 3.0, 9.80665)},
    };
    const std::string text = format_replay(script);
    const ReplayScript read = parse_replay_text(text);

    EXPECT_EQ(read.seed, script.seed);
    EXPECT_EQ(read.voice_seed, script.voice_seed);
    EXPECT_EQ(read.start_level, script.start_level);
    // Must stop the test on a mismatch: the loop below indexes read.events by the size of
    // script.events and would run past the end of a shorter list.
    ASSERT_EQ(read.events.size(), script.events.size()) << text;
    for (std::size_t i = 0; i < script.events.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i) + " of\n" + text);
        const InputEvent& want = script.events[i].event;
        const InputEvent& got = read.events[i].event;
        EXPECT_EQ(read.events[i].step, script.events[i].step);
        EXPECT_EQ(got.type, want.type);
        if (want.type == InputEvent::Type::touch) {
            EXPECT_EQ(got.phase, want.phase);
            EXPECT_EQ(got.id, want.id);
            EXPECT_TRUE(same_bits(got.location.x, want.location.x));
            EXPECT_TRUE(same_bits(got.location.y, want.location.y));
        } else if (want.type == InputEvent::Type::key) {
            EXPECT_EQ(got.key, engine::kKeyBack);
            EXPECT_EQ(got.pressed, want.pressed);
        } else {
            EXPECT_TRUE(same_bits(got.acceleration.x, want.acceleration.x));
            EXPECT_TRUE(same_bits(got.acceleration.y, want.acceleration.y));
            EXPECT_TRUE(same_bits(got.acceleration.z, want.acceleration.z));
        }
    }
    // The back key is one item for its press and release; the file says it once.
    EXPECT_NE(text.find("\n9 key back\n"), std::string::npos) << text;
    // The search restarts one character past the first hit, so npos here means there is exactly
    // one occurrence.
    EXPECT_EQ(text.find("key back", text.find("key back") + 1), std::string::npos) << text;
}

TEST(ReplayFile, CommentsBlankLinesTabsAndWindowsLineEndsAreAccepted) {
    // The carriage return has to count as white space; otherwise the seed would read as "42\r",
    // which is not a number.
    const ReplayScript s = parse_replay_text(
        "# a session\r\n"
        "\r\n"
        "mindloft-replay 1   # version\r\n"
        "\tseed\t42\r\n"
        "   \r\n"
        "5 down 0 10 20 # finger\r\n"
        "5 up 0 10 20\r\n"
        "# the end\r\n");
    EXPECT_EQ(s.seed, 42);
    // Neither item is in the file, so both must test false.
    EXPECT_FALSE(s.voice_seed);
    EXPECT_FALSE(s.start_level);
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_EQ(s.events[1].event.phase, TouchPhase::ended);
    EXPECT_EQ(s.events[1].event.location.y, 20.0f);
}

TEST(ReplayFile, MalformedLinesAreNamedByNumberAndText) {
    struct Case {
        std::string file;
        int line;
        // The offending line without its trailing comment or line ending.
        std::string text;
        // Just a fragment of the reason, so the wording around it can change freely.
        std::string reason;
    };
    const std::string h = "mindloft-replay 1\n";
    // The level range is built at run time because it depends on level_count(); the cases use 0
    // and level_count() + 1, the nearest values outside each end.
    const std::string levels = "1 to " + std::to_string(level_count());
    const std::string beyond = std::to_string(level_count() + 1);
    // The step cases probe different limits: 5184001 is one past the last allowed step,
    // 9223372036854775808 is 2^63, 18446744073709551615 is 2^64 - 1, and twenty nines exceed 64
    // bits altogether. Likewise 1e99 is a well-formed number but too large for a float, so it is
    // refused instead of becoming infinity.
    const std::vector<Case> cases = {
        {"seed 4\n", 1, "seed 4", "first item"},
        {"mindloft-replay 2\n", 1, "mindloft-replay 2", "unsupported version"},
        {"mindloft-replay\n", 1, "mindloft-replay", "version"},
        {h + "seed x\n", 2, "seed x", "seed N"},
        {h + "seed 1 2\n", 2, "seed 1 2", "seed N"},
        {h + "seed 1\nseed 2\n", 3, "seed 2", "second"},
        {h + "voice-seed -1\n", 2, "voice-seed -1", "voice-seed N"},
        {h + "start level 0\n", 2, "start level 0", levels},
        {h + "start level " + beyond + "\n", 2, "start level " + beyond, levels},
        {h + "start 3\n", 2, "start 3", "start level N"},
        {h + "colour red\n", 2, "colour red", "unknown item"},
        {h + "1 down 0 1 2\nseed 3\n", 3, "seed 3", "before the first event"},
        {h + "3 down 0 1 2\n2 up 0 1 2\n", 3, "2 up 0 1 2", "comes after step 3"},
        {h + "1 tap 0 1 2\n", 2, "1 tap 0 1 2", "unknown event"},
        {h + "1 down 0 1\n", 2, "1 down 0 1", "ID X Y"},
        {h + "1 down 0 1 2 3\n", 2, "1 down 0 1 2 3", "ID X Y"},
        {h + "1 down -1 1 2\n", 2, "1 down -1 1 2", "touch id"},
        {h + "1 move 0 nan 2\n", 2, "1 move 0 nan 2", "finite"},
        {h + "1 up 0 1 1e99\n", 2, "1 up 0 1 1e99", "finite"},
        {h + "1 up 0 1 2x\n", 2, "1 up 0 1 2x", "finite"},
        {h + "1 key home\n", 2, "1 key home", "key back"},
        {h + "1 tilt 0 1\n", 2, "1 tilt 0 1", "tilt X Y Z"},
        {h + "1 tilt 0 1 inf\n", 2, "1 tilt 0 1 inf", "tilt X Y Z"},
        {h + "1\n", 2, "1", "expected an event"},
        {h + "-1 down 0 1 2\n", 2, "-1 down 0 1 2", "step out of range"},
        {h + "99999999999999999999 down 0 1 2\n", 2, "99999999999999999999 down 0 1 2",
         "step out of range"},
        // Once ran for ever; once wrapped round and ended the run before its event.
        {h + "9223372036854775808 key back\n", 2, "9223372036854775808 key back",
         "step out of range"},
        {h + "18446744073709551615 key back\n", 2, "18446744073709551615 key back",
         "step out of range"},
        {h + "5184001 key back\n", 2, "5184001 key back", "step out of range"},
        {h + "1 down 0 1 2 # ok\r\n1 up 0 1 two\r\n", 3, "1 up 0 1 two", "finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            parse_replay_text(c.file);
            // Reached when parsing returns normally; the failure is recorded and the loop goes on
            // to the next case.
            ADD_FAILURE() << "accepted";
        } catch (const ReplayFormatError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.text(), c.text);
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
            const std::string message = e.what();
            EXPECT_NE(message.find("line " + std::to_string(c.line)), std::string::npos) << message;
            EXPECT_NE(message.find("\"" + c.text + "\""), std::string::npos) << message;
        }
    }
}

TEST(ReplayFile, TheLastStepAllowedIsTwentyFourHoursIn) {
    const ReplayScript s = parse_replay_text(
        "mindloft-replay 1\n" + std::to_string(autoplay::kMaxReplayStep) + " key back\n");
    // One "key back" line yields two events, the press and the release.
    ASSERT_EQ(s.events.size(), 2u);
    // 24 hours of 60 minutes of 60 seconds at 60 steps a second make 5184000, and the limit itself
    // is still accepted.
    EXPECT_EQ(s.events[0].step, 24u * 60 * 60 * 60);
}

// A bad line reaches the terminal escaped and cut short: no escape sequence is passed through,
// and a huge line is neither read whole nor copied whole.
TEST(ReplayFile, MessagesShowTheBadLineEscapedAndCut) {
    struct Case {
        std::string line;
        std::string shown;
    };
    // Control bytes and bytes outside ASCII appear as \x and two hex digits, and a backslash is
    // doubled so that it cannot be mistaken for the start of an escape. Long lines show 80
    // characters and then "...".
    const std::vector<Case> cases = {
        {"\x1b]0;owned\x07 x", "\\x1b]0;owned\\x07 x"},
        {"1 tap\t\x1b[2J\\", "1 tap\\x09\\x1b[2J\\\\"},
        {"\xc3\xa9t\xc3\xa9", "\\xc3\\xa9t\\xc3\\xa9"},
        {std::string(100, 'a'), std::string(80, 'a') + "..."},
        {std::string(100000, 'z'), std::string(80, 'z') + "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        try {
            // The lines before and after are valid, so the error can come only from the middle
            // one.
            parse_replay_text("mindloft-replay 1\n" + c.line + "\n1 key back\n");
            ADD_FAILURE() << "accepted";
        } catch (const ReplayFormatError& e) {
            EXPECT_EQ(e.line(), 2);
            const std::string message = e.what();
            EXPECT_NE(message.find("\"" + c.shown + "\""), std::string::npos) << message;
            EXPECT_LT(message.size(), 300u);
            // Plain char may be signed, and then bytes from 0x80 up would be negative and compare
            // below 0x20; the cast prevents that. Line breaks count as control characters here
            // too.
            for (char ch : message) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20) << message;
        }
    }
}

// The reader hands out events as it reads them: a bad line further on is only met when the run
// gets there, and what came before it has been delivered.
TEST(ReplayFile, TheReaderReadsOneLineAtATime) {
    std::istringstream in("mindloft-replay 1\nseed 9\n3 down 0 1 2\n4 key back\n5 poke\n");
    autoplay::ReplayReader reader(in);
    EXPECT_EQ(reader.header().seed, 9);
    // The header has been read by now, but events are handed out through next() and not collected
    // here.
    EXPECT_TRUE(reader.header().events.empty());
    const auto first = reader.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->step, 3u);
    // The single line for step 4 takes two calls, press first and then release.
    EXPECT_EQ(reader.next()->event.pressed, true);
    EXPECT_EQ(reader.next()->event.pressed, false);
    try {
        reader.next();
        ADD_FAILURE() << "the bad line was not met";
    } catch (const ReplayFormatError& e) {
        EXPECT_EQ(e.line(), 5);
    }
}

// Blank lines and comments do not count as items, so each of these inputs lacks the required
// version line.
TEST(ReplayFile, AFileWithoutItemsIsRejected) {
    for (const char* text : {"", "\n\n", "# only a comment\n"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse_replay_text(text), ReplayFormatError);
    }
}

// Reading "key back" recreates both halves, so a press gives no line of its own; writing both
// would double the key on replay.
TEST(ReplayFile, OnlyTheBackKeyReleaseIsWritten) {
    EXPECT_EQ(autoplay::format_replay_event(4, back(false)), "4 key back");
    EXPECT_FALSE(autoplay::format_replay_event(4, back(true)));
    InputEvent other = back(false);
    other.key = 7;
    EXPECT_FALSE(autoplay::format_replay_event(4, other));
}

}  // namespace
