/*
 * Turns XML property list text into a tree of PlistValue, and reads points and rectangles from
 * "{...}" strings. load_plist finds and reads the file and hands its text to parse_plist, which
 * runs a Parser: pugixml builds the XML tree, then convert walks it recursively, filling
 * dictionaries and arrays. The first error stops the walk and comes back as a PlistResult carrying
 * the source name and, where known, the line. The typed getters work on the finished tree and fall
 * back to a default or null instead of failing.
 */
#include "engine/services/plist.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>

#include "engine/base/float_chars.h"
#include "engine/base/log.h"
#include "engine/services/files.h"

namespace engine {

// ---- PlistDict ----

const PlistValue* PlistDict::find(std::string_view key) const {
    // index_ maps a key to its position in entries_ rather than to an address, so growth of
    // entries_ does not invalidate it.
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

PlistValue* PlistDict::find(std::string_view key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

// A key that is already present keeps its place and only its value changes: setting a, b, then a
// again leaves the order a, b.
void PlistDict::set(std::string key, PlistValue value) {
    if (auto it = index_.find(key); it != index_.end()) {
        entries_[it->second].second = std::move(value);
        return;
    }
    // The index entry must come first: the size before the append is the new entry's position, and
    // key is moved from on the next line.
    index_.emplace(key, entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
}

// The default covers both a missing key and a value of another type, so a caller cannot tell the
// two apart here; find() can.
double PlistDict::get_number(std::string_view key, double def) const {
    const PlistValue* v = find(key);
    return v ? v->as_number().value_or(def) : def;
}

std::int64_t PlistDict::get_integer(std::string_view key, std::int64_t def) const {
    const PlistValue* v = find(key);
    return v ? v->as_integer().value_or(def) : def;
}

bool PlistDict::get_bool(std::string_view key, bool def) const {
    const PlistValue* v = find(key);
    return v ? v->as_bool().value_or(def) : def;
}

std::string PlistDict::get_string(std::string_view key, std::string def) const {
    const PlistValue* v = find(key);
    const std::string* s = v ? v->as_string() : nullptr;
    return s ? *s : def;
}

const PlistDict* PlistDict::get_dict(std::string_view key) const {
    const PlistValue* v = find(key);
    return v ? v->as_dict() : nullptr;
}

const PlistArray* PlistDict::get_array(std::string_view key) const {
    const PlistValue* v = find(key);
    return v ? v->as_array() : nullptr;
}

// Entries are compared in order, so two dictionaries with the same pairs inserted in a different
// order are not equal.
bool PlistDict::operator==(const PlistDict& other) const { return entries_ == other.entries_; }

// ---- PlistValue ----

std::optional<bool> PlistValue::as_bool() const {
    if (const bool* b = std::get_if<bool>(&v_)) return *b;
    return std::nullopt;
}

// Integers are accepted as numbers too, but beyond 2^53 the conversion to double may round.
std::optional<double> PlistValue::as_number() const {
    if (const auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    if (const double* d = std::get_if<double>(&v_)) return *d;
    return std::nullopt;
}

// A real counts as an integer only when it has no fraction: 3.0 gives 3, while 3.5 gives nothing.
std::optional<std::int64_t> PlistValue::as_integer() const {
    if (const auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    if (const double* d = std::get_if<double>(&v_)) {
        // 2^63 is exactly representable; anything at or above it does not fit.
        constexpr double kLimit = 9223372036854775808.0;
        // The bounds are uneven because -2^63 fits in 64 bits and 2^63 does not. They must be
        // tested before the cast, which is undefined for a value out of range.
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -kLimit && *d < kLimit) {
            return static_cast<std::int64_t>(*d);
        }
    }
    return std::nullopt;
}

// ---- PlistResult ----

PlistResult PlistResult::success(PlistValue v) {
    PlistResult r;
    r.value_ = std::move(v);
    return r;
}

PlistResult PlistResult::failure(std::string message) {
    PlistResult r;
    r.error_ = std::move(message);
    return r;
}

// ---- Parsing ----

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The result is a view into the same characters, not a copy; xml_failure relies on this to work
// out an offset from its pointer.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

bool all_space(std::string_view s) { return trim(s).empty(); }

// Quotes a piece of file text for an error message, shortened so a huge blob stays readable.
std::string quote(std::string_view s) {
    constexpr std::size_t kMax = 40;
    std::string out = "'";
    out += s.substr(0, kMax);
    if (s.size() > kMax) out += "...";
    out += "'";
    return out;
}

// Reads an optional sign, an optional 0x prefix and then digits up to the end of the text, so
// "-0x10" gives -16 and "12a" gives nothing.
std::optional<std::int64_t> parse_integer(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" is too short to match, stays decimal and is refused below because parsing stops
    // at the x.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    // from_chars would accept a second sign after ours; digits only from here.
    if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
    // The digits are read unsigned so that the size of the most negative value, 2^63, can be held
    // before the sign is applied.
    std::uint64_t magnitude = 0;
    auto [end, ec] = engine::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The negative range reaches one further than the positive one, hence the + 1.
        if (magnitude > kMax + 1) return std::nullopt;
        // Subtracting in unsigned arithmetic wraps instead of overflowing: 5 becomes 2^64 - 5,
        // which converts to -5. Negating a signed value would overflow for 2^63.
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > kMax) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

// Whole-string decimal number; accepts a leading '+' (from_chars alone does not), "nan" and
// "inf"/"infinity" as property lists write them.
std::optional<double> parse_double(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // Without this check "+-1" would pass as -1, since the parser below takes a minus sign
        // itself.
        if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    double value = 0.0;
    auto [end, ec] = engine::from_chars(s.data(), s.data() + s.size(), value);
    // Stopping short of the end is an error as well, so "1.5px" is refused rather than read as
    // 1.5.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

int base64_digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Appends the decoded bytes to out; the reason when the text is not base64.
std::optional<std::string> base64_into(std::string_view s, PlistData& out) {
    // acc collects six bits per digit and bits counts those not yet written out. For "TWE=", T and
    // W (19, 22) give 12 bits: the top 8 are 77 and 4 stay behind. E (4) makes 10 bits, giving 97,
    // and the last 2 bits are dropped.
    std::uint32_t acc = 0;
    int bits = 0;
    std::size_t digits = 0;
    int padding = 0;
    for (char c : s) {
        if (is_space(c)) continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0) return "bad base64: characters after '=' padding";
        const int d = base64_digit(c);
        if (d < 0) return "bad base64: character " + quote(std::string_view(&c, 1));
        // The mask keeps the last four digits, more than enough: at most 6 bits are left over
        // before a digit adds 6 more.
        acc = ((acc << 6) | static_cast<std::uint32_t>(d)) & 0xFFFFFF;
        bits += 6;
        ++digits;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    // One leftover digit carries only six bits, too few for a byte. Two or three leftover digits
    // yield one or two bytes.
    if (digits % 4 == 1) return "bad base64: truncated (a lone final character)";
    // Padding may be left out altogether, but if present it must complete a group of four: "TWE"
    // and "TWE=" pass, "TWE==" does not.
    if (padding > 2 || (padding > 0 && (digits + padding) % 4 != 0)) {
        return "bad base64: wrong '=' padding";
    }
    return std::nullopt;
}

// Converts one document. The methods that return bool report trouble through fail(), which stores
// the message in error_, and each caller passes the false upwards until run() turns it into a
// result.
class Parser {
public:
    Parser(std::string_view text, std::string_view name) : text_(text), name_(name) {}

    PlistResult run() {
        pugi::xml_document doc;
        // Fragment mode keeps text outside the root element, so trailing junk is caught below.
        const unsigned flags =
            pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_fragment;
        // pugixml parses its own copy, so text_ stays intact for counting lines later. The single
        // white space flag keeps text that is an element's only child, so a <string> holding one
        // blank does not turn out empty.
        pugi::xml_parse_result parsed = doc.load_buffer(text_.data(), text_.size(), flags);
        if (!parsed) return xml_failure(parsed);

        pugi::xml_node root, stray_text;
        for (pugi::xml_node n : doc.children()) {
            if (n.type() == pugi::node_element) {
                if (root) return failure(n, "more than one root element");
                root = n;
            } else if (is_text(n) && !all_space(n.value()) && !stray_text) {
                // Only remembered at this point, because input with no element at all should be
                // reported as not XML rather than as stray text.
                stray_text = n;
            }
        }
        if (!root) {
            const bool blank = trim(text_).empty();
            return failure({}, blank ? "empty document" : "not XML: no element found");
        }
        if (stray_text) return failure(stray_text, "text outside the root element");

        // The <plist> wrapper is optional: a document whose root is, say, <dict> is converted
        // directly.
        pugi::xml_node value_node = root;
        if (std::string_view(root.name()) == "plist") {
            // Cleared so that a null node means no value has been seen yet, which lets the loop
            // notice a second one.
            value_node = {};
            for (pugi::xml_node n : root.children()) {
                if (n.type() == pugi::node_element) {
                    if (value_node) return failure(n, "<plist> holds more than one value");
                    value_node = n;
                } else if (is_text(n) && !all_space(n.value())) {
                    return failure(n, "unexpected text " + quote(trim(n.value())) + " in <plist>");
                }
            }
            if (!value_node) return failure(root, "<plist> holds no value");
        }
        PlistValue value;
        // The top value is level 1, and each container passes its own level plus one to its
        // children.
        if (!convert(value_node, 1, value)) return PlistResult::failure(std::move(error_));
        return PlistResult::success(std::move(value));
    }

private:
    static bool is_text(pugi::xml_node n) {
        return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
    }

    int line_of(std::ptrdiff_t offset) const {
        if (offset < 0) return 0;
        const auto end = std::min(static_cast<std::size_t>(offset), text_.size());
        int line = 1;
        for (std::size_t i = 0; i < end; ++i) line += text_[i] == '\n';
        return line;
    }

    // A negative offset means the position is unknown, and the line part is then left out.
    std::string prefix(std::ptrdiff_t offset) const {
        std::string out(name_);
        if (offset >= 0) out += ": line " + std::to_string(line_of(offset));
        return out + ": ";
    }

    // For errors found in run() itself, where the result can be returned at once; a null node
    // gives a message without a line.
    PlistResult failure(pugi::xml_node at, const std::string& reason) {
        return PlistResult::failure(prefix(at ? at.offset_debug() : -1) + reason);
    }

    // Returning false lets the converters report and leave in one statement.
    bool fail(pugi::xml_node at, const std::string& reason) {
        error_ = prefix(at ? at.offset_debug() : -1) + reason;
        return false;
    }

    PlistResult xml_failure(const pugi::xml_parse_result& parsed) const {
        std::string reason;
        const std::string_view content = trim(text_);
        // An error at the very end of the text means the file stops before it is complete.
        const auto last = static_cast<std::ptrdiff_t>(
            content.empty() ? 0 : content.data() + content.size() - text_.data());
        // last is the offset just past the final visible character, so trailing blank lines do not
        // hide a truncation. For "<dict>" followed by newlines it is 6, and an error at offset 5
        // or later is taken as a cut-off file.
        if (parsed.offset >= last - 1) {
            reason = "truncated XML: the text ends before its elements are closed";
        } else {
            reason = std::string("malformed XML: ") + parsed.description();
        }
        return PlistResult::failure(prefix(parsed.offset) + reason);
    }

    // Concatenated text and CDATA of an element that may hold nothing else.
    bool text_of(pugi::xml_node el, std::string& out) {
        // Text is appended to out, so the caller must pass an empty string. Text split by CDATA
        // sections is joined in document order.
        for (pugi::xml_node n : el.children()) {
            if (is_text(n)) {
                out += n.value();
            } else if (n.type() == pugi::node_element) {
                // Appended piece by piece: GCC 12 at -O3 misreads the chained operator+ as an
                // overlapping copy (a false -Wrestrict).
                std::string what = "<";
                what.append(el.name()).append("> holds an element <").append(n.name()) += '>';
                return fail(n, what);
            }
        }
        return true;
    }

    bool convert(pugi::xml_node el, int depth, PlistValue& out) {
        // Checked before descending, so this limit also bounds how deep the recursion can use the
        // stack.
        if (depth > kPlistMaxDepth) {
            return fail(el, "nested deeper than " + std::to_string(kPlistMaxDepth) + " levels");
        }
        const std::string_view tag = el.name();
        // Containers are handled before the text is gathered, because text_of refuses an element
        // that has child elements.
        if (tag == "dict") return convert_dict(el, depth, out);
        if (tag == "array") return convert_array(el, depth, out);

        std::string text;
        if (!text_of(el, text)) return false;
        if (tag == "string") {
            // Strings keep their surrounding white space, unlike numbers and dates, which are
            // trimmed first.
            out = PlistValue(std::move(text));
        } else if (tag == "integer") {
            auto v = parse_integer(trim(text));
            if (!v) return fail(el, "bad <integer> " + quote(trim(text)) + " (not a whole number "
                                    "or out of the 64-bit range)");
            out = PlistValue(*v);
        } else if (tag == "real") {
            auto v = parse_double(trim(text));
            if (!v) return fail(el, "bad <real> " + quote(trim(text)));
            out = PlistValue(*v);
        } else if (tag == "true" || tag == "false") {
            if (!all_space(text)) {
                return fail(el, "<" + std::string(tag) + "/> holds text " + quote(trim(text)));
            }
            out = PlistValue(tag == "true");
        } else if (tag == "date") {
            if (all_space(text)) return fail(el, "empty <date>");
            // The date is kept as its trimmed text and is not converted to a time.
            out = PlistValue(PlistDate{std::string(trim(text))});
        } else if (tag == "data") {
            PlistData bytes;
            if (auto reason = base64_into(text, bytes)) return fail(el, *reason);
            out = PlistValue(std::move(bytes));
        } else if (tag == "key") {
            // convert_dict consumes its own keys, so a key gets here only from an array or as the
            // top value.
            return fail(el, "<key> outside a <dict>");
        } else {
            return fail(el, "unknown element <" + std::string(tag) + ">");
        }
        return true;
    }

    bool check_container_text(pugi::xml_node n, std::string_view container) {
        if (is_text(n) && !all_space(n.value())) {
            return fail(n, "unexpected text " + quote(trim(n.value())) + " in <" +
                               std::string(container) + ">");
        }
        return true;
    }

    bool convert_dict(pugi::xml_node el, int depth, PlistValue& out) {
        PlistDict dict;
        // Tells which half of a pair comes next: null while a key is expected, otherwise the key
        // waiting for its value. Keeping the node also gives error messages the key's line.
        pugi::xml_node pending_key;
        std::string key;
        for (pugi::xml_node n : el.children()) {
            if (n.type() != pugi::node_element) {
                if (!check_container_text(n, "dict")) return false;
                continue;
            }
            const bool is_key = std::string_view(n.name()) == "key";
            if (!pending_key) {
                if (!is_key) {
                    return fail(n, "<" + std::string(n.name()) + "> in <dict> without a <key>");
                }
                key.clear();
                if (!text_of(n, key)) return false;
                pending_key = n;
                continue;
            }
            // Two keys in a row: the error points at the first, which is the one lacking a value.
            if (is_key) return fail(pending_key, "key " + quote(key) + " has no value");
            PlistValue value;
            if (!convert(n, depth + 1, value)) return false;
            // A repeated key replaces the earlier value, so the last one in the file wins.
            dict.set(std::move(key), std::move(value));
            // key was moved from and its content is unspecified, so it gets a fresh value before
            // it is used again.
            key = std::string();
            pending_key = {};
        }
        // Catches a key that is the last element, which the loop cannot see because nothing
        // follows it.
        if (pending_key) return fail(pending_key, "key " + quote(key) + " has no value");
        // out is assigned only once the whole dictionary has converted, so a failure leaves it
        // untouched.
        out = PlistValue(std::move(dict));
        return true;
    }

    bool convert_array(pugi::xml_node el, int depth, PlistValue& out) {
        PlistArray array;
        for (pugi::xml_node n : el.children()) {
            // Blank text between elements is layout and is skipped; any other text makes the
            // conversion fail.
            if (n.type() != pugi::node_element) {
                if (!check_container_text(n, "array")) return false;
                continue;
            }
            PlistValue value;
            if (!convert(n, depth + 1, value)) return false;
            array.push_back(std::move(value));
        }
        out = PlistValue(std::move(array));
        return true;
    }

    // Both views refer to the caller's memory, which must outlive the parser.
    std::string_view text_;
    std::string_view name_;
    std::string error_;
};

// Tiny cursor over "{...}" strings.
class Scanner {
public:
    explicit Scanner(std::string_view s) : s_(s) {}

    void skip_space() {
        while (i_ < s_.size() && is_space(s_[i_])) ++i_;
    }
    // Blanks before the character are skipped even when it does not match, but the mismatching
    // character itself is not consumed.
    bool expect(char c) {
        skip_space();
        if (i_ >= s_.size() || s_[i_] != c) return false;
        ++i_;
        return true;
    }
    // Reads the longest number at the cursor and leaves the rest: on "12,3" it yields 12 and stops
    // at the comma. Infinities and NaN are refused because they make no usable coordinate.
    bool number(double& out) {
        skip_space();
        std::size_t start = i_;
        const bool plus = start < s_.size() && s_[start] == '+';
        if (plus) ++start;
        const char* first = s_.data() + start;
        const char* last = s_.data() + s_.size();
        if (first == last || (plus && (*first == '-' || *first == '+'))) return false;
        auto [end, ec] = engine::from_chars(first, last, out);
        if (ec != std::errc() || !std::isfinite(out)) return false;
        i_ = static_cast<std::size_t>(end - s_.data());
        return true;
    }
    // The && chain reads the parts strictly from left to right and stops at the first mismatch, so
    // p may be half filled when this returns false.
    bool point(PlistPoint& p) {
        return expect('{') && number(p.x) && expect(',') && number(p.y) && expect('}');
    }
    // Trailing blanks are allowed; anything else after the value is not.
    bool at_end() {
        skip_space();
        return i_ == s_.size();
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

// reason may be null and is written only on failure. When this returns false, out still holds the
// bytes decoded before the fault, so callers should ignore it.
bool decode_base64(std::string_view text, PlistData& out, std::string* reason) {
    out.clear();
    std::optional<std::string> why = base64_into(text, out);
    if (why && reason) *reason = std::move(*why);
    return !why;
}

PlistResult parse_plist(std::string_view text, std::string_view name) {
    try {
        // The parser only views text and name, which is enough because it is gone before this call
        // returns.
        return Parser(text, name).run();
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an ordinary failure, so callers have one way of handling
        // errors.
        return PlistResult::failure(std::string(name) + ": out of memory");
    }
}

PlistResult load_plist(const std::string& file_name) {
    auto& files = FileUtils::instance();
    PlistResult result = PlistResult::failure(file_name + ": file not found in the search paths");
    // The path is resolved separately so that a missing file and an unreadable one give different
    // messages, and so that parse errors name the actual file.
    if (auto path = files.full_path(file_name)) {
        if (auto text = files.read_file(file_name)) {
            result = parse_plist(*text, *path);
        } else {
            result = PlistResult::failure(*path + ": cannot read the file");
        }
    }
    // Failures are logged here as well as returned, so callers need not log them again.
    if (!result) log_line("plist", "%s", result.error().c_str());
    return result;
}

std::optional<PlistPoint> parse_point(std::string_view text) {
    Scanner sc(text);
    PlistPoint p;
    // The whole text must be one point: "{3, -4.5}" gives x 3 and y -4.5, while "{3, 4} x" gives
    // nothing.
    if (!sc.point(p) || !sc.at_end()) return std::nullopt;
    return p;
}

std::optional<PlistRect> parse_rect(std::string_view text) {
    Scanner sc(text);
    PlistPoint origin, size;
    // The outer braces hold two points, position first and then size: "{{1,2},{30,40}}" becomes 1,
    // 2, 30, 40. Negative sizes are passed on as written.
    if (!sc.expect('{') || !sc.point(origin) || !sc.expect(',') || !sc.point(size) ||
        !sc.expect('}') || !sc.at_end()) {
        return std::nullopt;
    }
    return PlistRect{origin.x, origin.y, size.x, size.y};
}

}  // namespace engine
