/*
 * Tests the property list reader with GoogleTest: parse_plist on in-memory text, load_plist on a
 * file, and parse_point and parse_rect on the geometry strings found inside documents. Both
 * readers return a result that is checked with ok() before value() or error() is used, and ASSERT_
 * macros guard those checks because they leave the test at once. Expected values for real content
 * come from two sample files on disk, while small inline documents pin down value types, error
 * texts and limits. The log switch and the FileUtils search paths are shared by the whole process,
 * so a test that changes them has to put them back.
 */
#include "engine/services/plist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/base/log.h"
#include "engine/services/files.h"

namespace {

using engine::parse_plist;
using engine::PlistArray;
using engine::PlistDict;
using engine::PlistValue;

// Normalised: the search paths refuse names that climb with "..".
const std::string kSamples =
    std::filesystem::path(MINDLOFT_SAMPLES_DIR).lexically_normal().string();
// Namespace-scope variables in one file are initialised in the order they are defined, so kSamples
// has to stay above this and kAtlas, which are built from it.
const std::string kPinball = kSamples + "/shapes/pinball-shapes.plist";
const std::string kAtlas = kSamples + "/plists/gamedemo-fireanim-spritesheet.plist";

// The shared sample files sit beside the checkout; a checkout without them skips those tests,
// except in CI, where a missing sample is a failure rather than a quiet skip.
#define REQUIRE_SAMPLE(path)                                                               \
    if (!std::filesystem::exists(path)) {                                                  \
        if (std::getenv("CI")) FAIL() << "sample file missing in CI: " << (path);          \
        GTEST_SKIP() << "sample file not found: " << (path);                               \
    }

// Binary mode keeps the bytes exactly as stored, which matters to callers that cut or alter them
// by offset. A file that cannot be opened yields an empty string rather than an error, so callers
// check for the file first.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Silences the reader's error lines while a test provokes them on purpose.
struct QuietLog {
    // Tied to scope so that logging comes back even when an ASSERT_ returns from the test early.
    // The destructor switches logging on without looking at the earlier state, so use one guard at
    // a time and only where logging was on before.
    QuietLog() { engine::set_log_enabled(false); }
    ~QuietLog() { engine::set_log_enabled(true); }
};

TEST(Plist, PinballShapeFileReadsAsWritten) {
    // This has to be expanded directly in the test body, ahead of any use of the file: FAIL and
    // GTEST_SKIP both work by returning from the function they appear in.
    REQUIRE_SAMPLE(kPinball);
    auto r = engine::load_plist(kPinball);
    ASSERT_TRUE(r.ok()) << r.error();
    const PlistDict* root = r.value().as_dict();
    ASSERT_NE(root, nullptr);

    const PlistDict* meta = root->get_dict("metadata");
    ASSERT_NE(meta, nullptr);
    // Whole numbers written as <real> stay reals, and still read as numbers and integers.
    ASSERT_TRUE(meta->find("ptm_ratio")->is_real());
    EXPECT_EQ(meta->get_number("ptm_ratio"), 240.0);
    EXPECT_EQ(meta->get_integer("ptm_ratio"), 240);
    EXPECT_TRUE(meta->find("format")->is_integer());

    const PlistDict* bodies = root->get_dict("bodies");
    ASSERT_NE(bodies, nullptr);
    // Comparing whole vectors checks the order as well as the names. Iteration has to follow the
    // file; a sorted container would put "ball" first and fail here.
    std::vector<std::string> names;
    for (const auto& [name, body] : *bodies) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"table-left", "table-top", "table-bottom",
                                               "flipper-right", "flipper-left", "plunger", "ball",
                                               "bumper"}));

    // Fixture count as the shape loader derives it: one per polygon, one per circle.
    int fixtures = 0;
    int table_bottom_entries = 0, table_bottom_fixtures = 0;
    for (const auto& [name, body] : *bodies) {
        const PlistArray* list = body.as_dict()->get_array("fixtures");
        ASSERT_NE(list, nullptr) << name;
        for (const PlistValue& f : *list) {
            const PlistDict& fixture = *f.as_dict();
            const std::string type = fixture.get_string("fixture_type");
            // A POLYGON entry counts once for each polygon in its list, so entries and fixtures
            // differ: table-bottom has 4 entries that add up to 14 fixtures. A type other than
            // these two adds nothing.
            const int n = type == "POLYGON"  ? int(fixture.get_array("polygons")->size())
                          : type == "CIRCLE" ? 1
                                             : 0;
            fixtures += n;
            if (name == "table-bottom") {
                ++table_bottom_entries;
                table_bottom_fixtures += n;
            }
        }
    }
    EXPECT_EQ(fixtures, 39);
    EXPECT_EQ(table_bottom_entries, 4);
    EXPECT_EQ(table_bottom_fixtures, 14);

    const PlistDict& top_fixture =
        *bodies->get_dict("table-top")->get_array("fixtures")->front().as_dict();
    // A vertex stays a plain string in the tree, with its inner spaces and trailing zeros intact.
    // Turning it into numbers is a separate step, done by parse_point when the caller asks for it.
    const PlistValue& vertex0 = top_fixture.get_array("polygons")->front().as_array()->front();
    ASSERT_TRUE(vertex0.is_string());
    EXPECT_EQ(*vertex0.as_string(), "{ 649.500,-253.000 }");
    EXPECT_EQ(engine::parse_point(*vertex0.as_string()), (engine::PlistPoint{649.5, -253.0}));

    std::vector<std::string> keys;
    for (const auto& entry : top_fixture) keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"density", "friction", "restitution",
                                              "filter_categoryBits", "filter_groupIndex",
                                              "filter_maskBits", "fixture_type", "isSensor",
                                              "polygons"}));
    // The fallback is the opposite of the expected value, so a missing or mistyped key would fail
    // the check instead of passing by luck.
    EXPECT_FALSE(top_fixture.get_bool("isSensor", true));
    EXPECT_EQ(top_fixture.get_integer("filter_categoryBits"), 16);

    const PlistDict& ball = *bodies->get_dict("ball")->get_array("fixtures")->front().as_dict();
    EXPECT_EQ(ball.get_string("fixture_type"), "CIRCLE");
    EXPECT_EQ(ball.get_integer("filter_maskBits"), 65535);
    const PlistDict* circle = ball.get_dict("circle");
    ASSERT_NE(circle, nullptr);
    // 15.855 has no exact binary form, so this allows a few units of rounding. The other numbers
    // here, such as 649.5 and 0.5, are exact in a double and can be compared with ==.
    EXPECT_DOUBLE_EQ(circle->get_number("radius"), 15.855);
    EXPECT_EQ(engine::parse_point(circle->get_string("position")), (engine::PlistPoint{0, 0}));
    EXPECT_EQ(engine::parse_point(bodies->get_dict("ball")->get_string("anchorpoint")),
              (engine::PlistPoint{0.5, 0.5}));
}

TEST(Plist, SpriteAtlasFramesAndMetadata) {
    REQUIRE_SAMPLE(kAtlas);
    auto r = engine::load_plist(kAtlas);
    ASSERT_TRUE(r.ok()) << r.error();
    const PlistDict& root = *r.value().as_dict();
    const PlistDict* frames = root.get_dict("frames");
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->size(), 4u);
    int i = 0;
    for (const auto& [name, frame] : *frames) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name, "fire" + std::to_string(i) + ".png");
        const PlistDict& f = *frame.as_dict();
        // The frames sit side by side in one row, so frame i starts at x = 30 * i: 0, 30, 60 and
        // 90. Four frames of 30 give the 120 by 30 size checked in the metadata below. This also
        // relies on frames being visited in file order.
        EXPECT_EQ(engine::parse_rect(f.get_string("textureRect")),
                  (engine::PlistRect{30.0 * i, 0, 30, 30}));
        EXPECT_EQ(engine::parse_point(f.get_string("spriteSize")), (engine::PlistPoint{30, 30}));
        EXPECT_EQ(engine::parse_point(f.get_string("spriteOffset")), (engine::PlistPoint{0, 0}));
        ASSERT_NE(f.get_array("aliases"), nullptr);
        EXPECT_TRUE(f.get_array("aliases")->empty());
        EXPECT_EQ(f.find("textureRotated")->as_bool(), false);
        ++i;
    }
    const PlistDict& meta = *root.get_dict("metadata");
    EXPECT_EQ(meta.get_integer("format"), 3);
    EXPECT_EQ(meta.get_string("textureFileName"), "fireanim.png");
    EXPECT_EQ(engine::parse_point(meta.get_string("size")), (engine::PlistPoint{120, 30}));
    const std::string stamp = meta.get_string("smartupdate");
    // The exact length together with the first and last character shows that a long string arrives
    // whole, neither cut short nor trimmed.
    EXPECT_EQ(stamp.size(), 126u);
    EXPECT_EQ(stamp.front(), '$');
    EXPECT_EQ(stamp.back(), '$');
}

TEST(Plist, LoadsThroughTheSearchPaths) {
    REQUIRE_SAMPLE(kAtlas);
    auto& files = engine::FileUtils::instance();
    const auto saved = files.search_paths();
    files.add_search_path(kSamples);
    auto r = engine::load_plist("plists/gamedemo-fireanim-spritesheet.plist");
    // Restored before the first assertion, because a failing ASSERT_TRUE would return and leave
    // the extra path in the shared instance for later tests.
    files.set_search_paths(saved);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r.value().as_dict()->contains("frames"));

    // Created after the load that should succeed, so an unexpected error from that one still
    // reaches the log.
    QuietLog quiet;
    auto missing = engine::load_plist("no-such-file.plist");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("no-such-file.plist"), std::string::npos);
    EXPECT_NE(missing.error().find("not found"), std::string::npos);
}

TEST(Plist, EveryValueType) {
    const char* text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//DTD PLIST 1.0//EN" "PropertyList-1.0.dtd">
<plist version="1.0">
<!-- a comment is ignored -->
<dict>
  <key>zeta</key><string>first key in file</string>
  <key>text</key><string>a &lt;b&gt; &amp; caf&#233; <![CDATA[<raw>]]></string>
  <key>blank</key><string>   </string>
  <key>empty</key><string/>
  <key>int</key><integer> -42 </integer>
  <key>big</key><integer>9223372036854775807</integer>
  <key>small</key><integer>-9223372036854775808</integer>
  <key>hex</key><integer>0x1F</integer>
  <key>real</key><real>-1.5e3</real>
  <key>plus</key><real>+0.25</real>
  <key>nan</key><real>nan</real>
  <key>inf</key><real>-infinity</real>
  <key>yes</key><true/>
  <key>no</key><false/>
  <key>when</key><date>2013-05-01T12:30:00Z</date>
  <key>bytes</key><data>
    SGVs
    bG8h
  </data>
  <key>unpadded</key><data>SGk</data>
  <key>nothing</key><data></data>
  <key>list</key><array><integer>1</integer><array><dict/></array><array/></array>
  <key>deep</key><dict><key>a</key><dict><key>b</key><array><real>2</real></array></dict></dict>
</dict>
</plist>)";
    auto r = parse_plist(text, "types.plist");
    ASSERT_TRUE(r.ok()) << r.error();
    const PlistDict& d = *r.value().as_dict();
    // "zeta" would sort last among these keys, so finding it at the front proves that entries keep
    // file order.
    EXPECT_EQ(d.entries().front().first, "zeta");
    // Entities, a character reference and a CDATA section are joined into one string. &#233;
    // becomes the two UTF-8 bytes C3 A9. The space after \xA9 also ends the escape in the C++
    // literal; a hex digit there would be taken as part of it.
    EXPECT_EQ(d.get_string("text"), "a <b> & caf\xC3\xA9 <raw>");
    // Whitespace is content in a <string> and is kept, whereas the spaces around -42 in the
    // <integer> are dropped.
    EXPECT_EQ(d.get_string("blank"), "   ");
    // An empty element is a present value, so the default is not used.
    EXPECT_EQ(d.get_string("empty", "default"), "");
    EXPECT_EQ(d.find("int")->as_integer(), -42);
    EXPECT_EQ(d.get_integer("big"), INT64_MAX);
    // The magnitude of the smallest value is one more than INT64_MAX, so it cannot be read as a
    // positive number first and negated afterwards.
    EXPECT_EQ(d.get_integer("small"), INT64_MIN);
    EXPECT_EQ(d.get_integer("hex"), 31);
    EXPECT_EQ(d.get_number("int"), -42.0);
    EXPECT_EQ(d.get_number("real"), -1500.0);
    EXPECT_EQ(d.get_number("plus"), 0.25);
    // NaN compares unequal even to itself, so EXPECT_EQ could not be used here.
    EXPECT_TRUE(std::isnan(d.get_number("nan")));
    EXPECT_EQ(d.get_number("inf"), -INFINITY);
    EXPECT_EQ(d.get_integer("inf", 7), 7);  // not a whole number
    EXPECT_TRUE(d.get_bool("yes"));
    EXPECT_FALSE(d.get_bool("no", true));
    ASSERT_TRUE(d.find("when")->is_date());
    EXPECT_EQ(d.find("when")->as_date()->text, "2013-05-01T12:30:00Z");
    // The line breaks and indentation inside <data> are skipped: "SGVs" gives "Hel" and "bG8h"
    // gives "lo!".
    EXPECT_EQ(*d.find("bytes")->as_data(), (engine::PlistData{'H', 'e', 'l', 'l', 'o', '!'}));
    // Missing padding is accepted when the leftover characters still make whole bytes: three
    // characters carry 18 bits, enough for two bytes.
    EXPECT_EQ(*d.find("unpadded")->as_data(), (engine::PlistData{'H', 'i'}));
    EXPECT_TRUE(d.find("nothing")->as_data()->empty());

    const engine::PlistArray& list = *d.get_array("list");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].as_integer(), 1);
    EXPECT_TRUE(list[1].as_array()->front().as_dict()->empty());
    EXPECT_TRUE(list[2].as_array()->empty());
    EXPECT_EQ(d.get_dict("deep")->get_dict("a")->get_array("b")->front().as_number(), 2.0);

    // Typed lookups fall back to the default on a missing key or another type.
    EXPECT_EQ(d.get_number("missing", 3.5), 3.5);
    EXPECT_EQ(d.get_number("text", 3.5), 3.5);
    EXPECT_EQ(d.get_string("int", "x"), "x");
    EXPECT_TRUE(d.get_bool("int", true));
    // The container lookups take no default; null stands for both a missing key and a value of
    // another type, so callers test the pointer.
    EXPECT_EQ(d.get_dict("list"), nullptr);
    EXPECT_EQ(d.get_array("deep"), nullptr);
}

TEST(Plist, BareRootValueAndDuplicateKeys) {
    // The <plist> wrapper is optional, and a value element may itself be the root.
    auto r = parse_plist("<array><string>x</string></array>", "bare.plist");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r.value().as_array()->front().as_string(), "x");

    // A repeated key keeps its first place and takes the later value.
    auto dup = parse_plist(
        "<plist><dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer>"
        "<key>a</key><integer>3</integer></dict></plist>",
        "dup.plist");
    ASSERT_TRUE(dup.ok()) << dup.error();
    const PlistDict& d = *dup.value().as_dict();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d.entries()[0].first, "a");
    EXPECT_EQ(d.get_integer("a"), 3);
}

TEST(Plist, BadInputGivesAnErrorNamingTheFileAndReason) {
    struct Case {
        const char* text;
        // A fragment that must occur somewhere in the message, not the full text, so the wording
        // around it can change without touching the table.
        const char* reason;
    };
    // Several rows sit just past a limit. 9223372036854775808 is INT64_MAX plus one, and 1e999 is
    // beyond the range of a double. "SGVsb" leaves one base64 character over, whose 6 bits cannot
    // fill a byte, unlike the accepted "SGk". "SGVsbA=" has one '=' where its last group needs
    // two, so padding may be left out entirely but not in part.
    const Case cases[] = {
        {"", "empty document"},
        {"just some words", "not XML"},
        {"<plist><dict><key>a</key>", "truncated"},
        {"<plist><dict><key>a</key><string>b</string></dict>", "truncated"},
        {"<plist><dict><key>a</key><string>b</strin></dict></plist>", "malformed XML"},
        {"<plist></plist>", "holds no value"},
        {"<plist><dict/><dict/></plist>", "more than one value"},
        {"<plist><dict/></plist>trailing", "outside the root"},
        {"<plist><dict/></plist><plist/>", "more than one root"},
        {"<plist><dictionary/></plist>", "unknown element <dictionary>"},
        {"<plist><dict><key>a</key><foo/></dict></plist>", "unknown element <foo>"},
        {"<plist><dict><key>a</key></dict></plist>", "key 'a' has no value"},
        {"<plist><dict><key>a</key><key>b</key><true/></dict></plist>", "key 'a' has no value"},
        {"<plist><dict><string>x</string></dict></plist>", "without a <key>"},
        {"<plist><array><key>a</key></array></plist>", "<key> outside a <dict>"},
        {"<plist><array>loose text</array></plist>", "unexpected text 'loose text'"},
        {"<plist><string>a<b/></string></plist>", "holds an element <b>"},
        {"<plist><integer>12x</integer></plist>", "bad <integer> '12x'"},
        {"<plist><integer></integer></plist>", "bad <integer>"},
        {"<plist><integer>1.5</integer></plist>", "bad <integer>"},
        {"<plist><integer>--1</integer></plist>", "bad <integer>"},
        {"<plist><integer>9223372036854775808</integer></plist>", "bad <integer>"},
        {"<plist><real>abc</real></plist>", "bad <real> 'abc'"},
        {"<plist><real>1.5.2</real></plist>", "bad <real>"},
        {"<plist><real>+-1</real></plist>", "bad <real>"},
        {"<plist><real>1e999</real></plist>", "bad <real>"},
        {"<plist><true>yes</true></plist>", "holds text 'yes'"},
        {"<plist><date> </date></plist>", "empty <date>"},
        {"<plist><data>SGVs*G8h</data></plist>", "bad base64: character '*'"},
        {"<plist><data>SGVsb</data></plist>", "bad base64: truncated"},
        {"<plist><data>SG==Vs</data></plist>", "after '=' padding"},
        {"<plist><data>SGVsbA=</data></plist>", "padding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = parse_plist(c.text, "broken.plist");
        ASSERT_FALSE(r.ok());
        // rfind with position 0 can match only at the very start, which makes it a prefix test.
        // The reason is searched for anywhere, since a line number may stand between the two.
        EXPECT_EQ(r.error().rfind("broken.plist: ", 0), 0u) << r.error();
        EXPECT_NE(r.error().find(c.reason), std::string::npos) << r.error();
    }
}

TEST(Plist, ErrorsGiveTheLine) {
    auto r = parse_plist("<plist>\n<dict>\n<key>a</key>\n<integer>x</integer>\n</dict>\n</plist>",
                         "lines.plist");
    ASSERT_FALSE(r.ok());
    // The whole message is compared here, fixing its layout as name, line, then reason. Lines
    // count from 1: <plist> is 1, <dict> 2, <key> 3 and the bad <integer> 4.
    EXPECT_EQ(r.error(), "lines.plist: line 4: bad <integer> 'x' (not a whole number or out of "
                         "the 64-bit range)");
}

TEST(Plist, NestingDepthIsBounded) {
    auto nested = [](int depth) {
        std::string s = "<plist>";
        for (int i = 0; i < depth; ++i) s += "<array>";
        for (int i = 0; i < depth; ++i) s += "</array>";
        return s + "</plist>";
    };
    // The limit is inclusive, and the <plist> wrapper does not use up a level: exactly
    // kPlistMaxDepth arrays inside it must still parse.
    EXPECT_TRUE(parse_plist(nested(engine::kPlistMaxDepth), "ok.plist").ok());
    // Far past the limit, this must come back as an ordinary error. Unbounded recursion, one call
    // per level, could exhaust the stack on such input.
    auto r = parse_plist(nested(100000), "deep.plist");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("nested deeper"), std::string::npos) << r.error();
}

TEST(Plist, MangledFilesNeverCrashAndTruncationsAreErrors) {
    REQUIRE_SAMPLE(kPinball);
    const std::string text = read_all(kPinball);
    const std::size_t end_of_plist = text.rfind("</plist>") + std::string("</plist>").size();
    // If the tag is absent, rfind returns npos and the sum above wraps round to 7. That is well
    // defined for an unsigned type, and this check stops the test before the value is used.
    ASSERT_NE(text.rfind("</plist>"), std::string::npos);

    // Every cut before the closing tag leaves an incomplete document.
    for (std::size_t len = 0; len < end_of_plist; len += 3) {
        // The view passes a prefix without copying the text. No terminating zero follows the cut,
        // so the parser has to respect the length it is given.
        auto r = parse_plist(std::string_view(text).substr(0, len), "cut.plist");
        ASSERT_FALSE(r.ok()) << "cut at " << len;
        ASSERT_EQ(r.error().rfind("cut.plist: ", 0), 0u) << r.error();
    }

    // The fixed seed makes runs repeatable with a given standard library. The distributions may
    // map the same random numbers differently in another library, so the failure count below is
    // checked against a lower bound rather than an exact figure.
    std::mt19937 rng(20240501);
    // Both ends of the range are inclusive, hence size() - 1. The text cannot be empty here,
    // because the closing tag was found in it.
    std::uniform_int_distribution<std::size_t> pos(0, text.size() - 1);
    // The distribution works on int because the standard does not define it for char types; the
    // result is cast down to a byte when stored.
    std::uniform_int_distribution<int> byte(0, 255), flips(1, 8);
    int failures = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string mangled = text;
        // One to eight bytes are overwritten. The same position can be drawn twice and a new byte
        // can equal the old one, so a round may change less than drawn, or nothing, and a
        // successful parse is a valid outcome.
        for (int i = flips(rng); i > 0; --i) mangled[pos(rng)] = static_cast<char>(byte(rng));
        auto r = parse_plist(mangled, "flip.plist");
        if (!r.ok()) {
            ++failures;
            ASSERT_EQ(r.error().rfind("flip.plist: ", 0), 0u) << r.error();
        }
    }
    // Most flips land in whitespace or strings; a good share must still be caught.
    EXPECT_GT(failures, 150);
}

TEST(Plist, PointAndRectStrings) {
    using engine::PlistPoint;
    // An empty optional marks text that must be refused. The whole string has to match, with
    // whitespace allowed around braces and numbers but nothing after the closing brace. Numbers
    // are stricter here than in the elements: nan and inf are refused though <real> takes them,
    // and 0x10 is refused though <integer> takes hex.
    const std::pair<const char*, std::optional<PlistPoint>> points[] = {
        {"{12.5, -3}", PlistPoint{12.5, -3}},
        {"{ 0.5,0.5 }", PlistPoint{0.5, 0.5}},
        {"{ 649.500,-253.000 }", PlistPoint{649.5, -253}},
        {"  {1e2,+4}  ", PlistPoint{100, 4}},
        {"{\t-0.25 ,\n7}", PlistPoint{-0.25, 7}},
        {"{1,2", std::nullopt},
        {"1,2}", std::nullopt},
        {"{1 2}", std::nullopt},
        {"{1,}", std::nullopt},
        {"{,2}", std::nullopt},
        {"{}", std::nullopt},
        {"", std::nullopt},
        {"{1,2} x", std::nullopt},
        {"{1,2,3}", std::nullopt},
        {"{nan,1}", std::nullopt},
        {"{inf,1}", std::nullopt},
        {"{+-1,1}", std::nullopt},
        {"{0x10,1}", std::nullopt},
    };
    for (const auto& [text, expected] : points) {
        // Comparing optionals covers both kinds of row: two empty ones are equal, and an empty one
        // differs from any point.
        EXPECT_EQ(engine::parse_point(text), expected) << "'" << text << "'";
    }

    using engine::PlistRect;
    // The first pair fills the first two members and the second pair the last two. The comma
    // between the pairs is required, the outer braces must balance exactly, and a lone point is
    // not accepted as a rectangle.
    const std::pair<const char*, std::optional<PlistRect>> rects[] = {
        {"{{30,0},{30,30}}", PlistRect{30, 0, 30, 30}},
        {"{ { 1.5, -2 } , { 3, 4 } }", PlistRect{1.5, -2, 3, 4}},
        {"{{1,2},{3,4}", std::nullopt},
        {"{{1,2}{3,4}}", std::nullopt},
        {"{1,2}", std::nullopt},
        {"{{1,2},{3,4}}}", std::nullopt},
    };
    for (const auto& [text, expected] : rects) {
        EXPECT_EQ(engine::parse_rect(text), expected) << "'" << text << "'";
    }
}

}  // namespace
