#pragma once
// XML property lists: shape files, sprite atlases and particle files are written in this format
// by common authoring tools, so the reader is lenient about layout and strict about content.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class PlistValue;

/// Ordered sequence of values (<array>).
using PlistArray = std::vector<PlistValue>;
/// Decoded bytes of a <data> element.
using PlistData = std::vector<std::uint8_t>;

/// A <date> element, kept as the text the file gives (trimmed); the game never computes with it.
struct PlistDate {
    std::string text;
    bool operator==(const PlistDate&) const = default;
};

/// Dictionary (<dict>) that keeps its entries in file order and looks keys up by name in
/// logarithmic time (sprite atlases can hold hundreds of frames).
class PlistDict {
public:
    using Entry = std::pair<std::string, PlistValue>;

    /// Entries in the order they were added (file order for parsed dictionaries).
    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;
    std::size_t size() const;
    bool empty() const;

    /// The value under a key, or nullptr.
    const PlistValue* find(std::string_view key) const;
    PlistValue* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    /// Adds an entry at the end; a key already present keeps its place and takes the new value.
    void set(std::string key, PlistValue value);

    /// Typed lookups: the value under key when present and of a fitting type (see PlistValue's
    /// as_* accessors), else the default.
    double get_number(std::string_view key, double def = 0.0) const;
    std::int64_t get_integer(std::string_view key, std::int64_t def = 0) const;
    bool get_bool(std::string_view key, bool def = false) const;
    std::string get_string(std::string_view key, std::string def = {}) const;
    /// Nested containers under a key, or nullptr when absent or of another type.
    const PlistDict* get_dict(std::string_view key) const;
    const PlistArray* get_array(std::string_view key) const;

    bool operator==(const PlistDict& other) const;

private:
    std::vector<Entry> entries_;
    std::map<std::string, std::size_t, std::less<>> index_;
};

/// One property-list value of any type, nested to any depth.
class PlistValue {
public:
    enum class Type { Dict, Array, String, Integer, Real, Bool, Date, Data };

    /// An empty dictionary.
    PlistValue() = default;
    PlistValue(PlistDict d) : v_(std::move(d)) {}
    PlistValue(PlistArray a) : v_(std::move(a)) {}
    PlistValue(std::string s) : v_(std::move(s)) {}
    PlistValue(const char* s) : v_(std::string(s)) {}
    PlistValue(std::int64_t i) : v_(i) {}
    PlistValue(int i) : v_(std::int64_t{i}) {}
    PlistValue(double d) : v_(d) {}
    PlistValue(bool b) : v_(b) {}
    PlistValue(PlistDate d) : v_(std::move(d)) {}
    PlistValue(PlistData d) : v_(std::move(d)) {}

    Type type() const { return static_cast<Type>(v_.index()); }
    bool is_dict() const { return type() == Type::Dict; }
    bool is_array() const { return type() == Type::Array; }
    bool is_string() const { return type() == Type::String; }
    bool is_integer() const { return type() == Type::Integer; }
    bool is_real() const { return type() == Type::Real; }
    /// True for <integer> and <real>.
    bool is_number() const { return is_integer() || is_real(); }
    bool is_bool() const { return type() == Type::Bool; }
    bool is_date() const { return type() == Type::Date; }
    bool is_data() const { return type() == Type::Data; }

    /// The contained value when the type matches, else nullptr.
    const PlistDict* as_dict() const { return std::get_if<PlistDict>(&v_); }
    PlistDict* as_dict() { return std::get_if<PlistDict>(&v_); }
    const PlistArray* as_array() const { return std::get_if<PlistArray>(&v_); }
    PlistArray* as_array() { return std::get_if<PlistArray>(&v_); }
    const std::string* as_string() const { return std::get_if<std::string>(&v_); }
    const PlistDate* as_date() const { return std::get_if<PlistDate>(&v_); }
    const PlistData* as_data() const { return std::get_if<PlistData>(&v_); }
    /// <true/> or <false/>; nullopt for any other type.
    std::optional<bool> as_bool() const;
    /// <integer> or <real> as a double (tools write whole numbers either way).
    std::optional<double> as_number() const;
    /// <integer>, or a <real> holding a whole number that fits an int64.
    std::optional<std::int64_t> as_integer() const;

    bool operator==(const PlistValue& other) const { return v_ == other.v_; }

private:
    // The alternatives are in Type's order.
    std::variant<PlistDict, PlistArray, std::string, std::int64_t, double, bool, PlistDate,
                 PlistData>
        v_;
};

// Defined here because they need PlistValue complete.
inline std::vector<PlistDict::Entry>::const_iterator PlistDict::begin() const {
    return entries_.begin();
}
inline std::vector<PlistDict::Entry>::const_iterator PlistDict::end() const {
    return entries_.end();
}
inline std::size_t PlistDict::size() const { return entries_.size(); }
inline bool PlistDict::empty() const { return entries_.empty(); }

/// Outcome of reading a property list: the root value, or an error naming the file and reason.
class PlistResult {
public:
    static PlistResult success(PlistValue v);
    static PlistResult failure(std::string message);

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    /// The root value; only valid when ok().
    const PlistValue& value() const { return *value_; }
    PlistValue& value() { return *value_; }
    /// "<name>: <reason>" (with a line number where one applies); empty when ok().
    const std::string& error() const { return error_; }

private:
    std::optional<PlistValue> value_;
    std::string error_;
};

/// How deeply containers may nest before the input is refused (keeps hostile files from
/// exhausting the stack).
inline constexpr int kPlistMaxDepth = 512;

/// Parses XML property-list text. `name` labels errors (usually the file name). The root is the
/// single value inside <plist>, or a bare value element. Never throws.
PlistResult parse_plist(std::string_view text, std::string_view name);

/// Decodes base64 as <data> elements hold it: whitespace anywhere, '=' padding optional but
/// correct when present. False (with the reason when asked) for anything else.
bool decode_base64(std::string_view text, PlistData& out, std::string* reason = nullptr);

/// Reads a property-list file found through FileUtils' search paths and parses it. Logs one line
/// naming the file on failure, so callers need not log again.
PlistResult load_plist(const std::string& file_name);

/// A point or size written as "{x, y}".
struct PlistPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const PlistPoint&) const = default;
};

/// A rectangle written as "{{x, y}, {w, h}}".
struct PlistRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    bool operator==(const PlistRect&) const = default;
};

/// Reads "{x, y}" with optional spaces anywhere between the tokens ("{ 649.500,-253.000 }").
/// nullopt for anything else, including non-finite numbers or trailing text.
std::optional<PlistPoint> parse_point(std::string_view text);

/// Reads "{{x, y}, {w, h}}" with optional spaces; nullopt when malformed.
std::optional<PlistRect> parse_rect(std::string_view text);

}  // namespace engine
