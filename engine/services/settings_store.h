#pragma once
// The game's persistent key-value settings (unlocks, switches, counters), kept in SQLite.
//
// Reads come from memory; set_* changes memory and marks the key dirty; flush() writes every
// pending change in one transaction (WAL journal, synchronous=FULL), so a crash or power loss at
// any moment leaves either the old or the new values. A store file that is not a database, lacks
// our table, has a settings table of another shape or fails the integrity check is renamed to
// "<name>.corrupt-<timestamp>" with one logged line and the store starts empty. A good store that
// can be read but not written (a read-only file or folder) is opened read-only: its values are
// kept, one line says that nothing will be saved, and it is never moved aside. Opening waits for
// another process that is creating or writing the same store, like any write does.
//
// Reading a key stored under another type converts:
//   get_bool:   int/float -> value != 0; string -> true for "true"/"yes"/"1", false for
//               "false"/"no"/"0"/"" (any case), else the default.
//   get_int:    bool -> 0/1; float -> truncated toward zero and clamped to the int range (NaN gives
//               the default); string -> the integer it spells exactly, else the default.
//   get_float:  bool -> 0/1; int -> nearest float; string -> the number it spells, else default.
//   get_string: bool -> "true"/"false"; int -> decimal; float -> shortest text that reads back
//               to the same float.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;

namespace engine {

/// Type a value was stored under.
enum class SettingType { Bool, Int, Float, String };

/// "bool", "int", "float" or "string" (the store's own tags; also used by the JSON report).
const char* setting_type_name(SettingType type);

/// A stored value; the alternative index matches SettingType.
using SettingValue = std::variant<bool, int, float, std::string>;

/// One key with its type and value, as listed by SettingsStore::entries().
struct SettingEntry {
    std::string key;
    SettingValue value;
    SettingType type() const { return static_cast<SettingType>(value.index()); }
    bool operator==(const SettingEntry&) const = default;
};

/// Typed key-value store on one SQLite file. All members are thread-safe.
class SettingsStore {
  public:
    /// The game's store. Starts closed: values set before open() live in memory only.
    static SettingsStore& instance();

    SettingsStore() = default;
    /// Flushes pending writes and closes.
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// Opens (creating when absent) the store at path and loads every key into memory; an open
    /// store is closed first. A corrupt or unreadable file is moved aside and the store starts
    /// empty. Returns false when the file cannot be used at all (e.g. its folder cannot be
    /// written); the store then keeps values in memory only and flush() reports failure.
    bool open(const std::string& path);
    /// With false, stores opened from now on do not sync each commit to the disk (for tool runs
    /// without a window, which commit often and fast): a crash of the program still loses
    /// nothing and the file stays whole, but a crash of the machine may lose the last commits.
    void set_sync_each_commit(bool sync) { sync_each_commit_ = sync; }
    /// Flushes pending writes, closes the file and forgets every value.
    void close();
    bool is_open() const;
    /// True when the open store can be read but not written; flush() then saves nothing.
    bool read_only() const;
    /// Path given to the last open(); empty when never opened.
    std::string path() const;
    /// Where the last open() moved a corrupt file, if it did.
    std::optional<std::string> moved_aside_to() const;

    bool get_bool(const std::string& key, bool def = false) const;
    int get_int(const std::string& key, int def = 0) const;
    float get_float(const std::string& key, float def = 0.f) const;
    std::string get_string(const std::string& key, const std::string& def = {}) const;

    /// Store a value in memory under its type (replacing any other type) until flush().
    void set_bool(const std::string& key, bool value);
    void set_int(const std::string& key, int value);
    void set_float(const std::string& key, float value);
    void set_string(const std::string& key, const std::string& value);

    /// Writes every pending change in one transaction. True when they are on disk (or there
    /// was nothing to write); false when the store is not open or the write failed, in which
    /// case the changes stay pending for the next flush.
    bool flush();
    /// True when a change is waiting for flush().
    bool dirty() const;
    /// Called after each flush that committed changes to the file (the browser copies the
    /// file's folder to lasting storage then); empty: nothing is called.
    void set_commit_observer(std::function<void()> observer);

    bool has(const std::string& key) const;
    /// Type of a stored key.
    std::optional<SettingType> type_of(const std::string& key) const;
    /// Every key with its type and value, sorted by key.
    std::vector<SettingEntry> entries() const;

    /// Removes a key (persisted by the next flush()).
    void erase(const std::string& key);
    /// Removes every key (persisted by the next flush()).
    void clear();

  private:
    enum class OpenResult { Ok, Corrupt, Failed, Busy };
    OpenResult open_connection(std::string& reason);
    OpenResult open_read_only(std::string& reason);
    OpenResult check_contents(std::string& reason);
    OpenResult load_rows(std::string& reason);
    bool move_aside(const std::string& reason);
    bool flush_locked();
    void close_locked();
    void close_connection();
    void set_value(const std::string& key, SettingValue value);
    const SettingValue* find(const std::string& key) const;

    mutable std::mutex mutex_;
    std::string path_;
    std::optional<std::string> moved_to_;
    sqlite3* db_ = nullptr;
    bool read_only_ = false;
    bool sync_each_commit_ = true;
    std::map<std::string, SettingValue> values_;
    // Keys changed since the last flush; nullopt marks an erase.
    std::map<std::string, std::optional<SettingValue>> pending_;
    bool clear_pending_ = false;
    bool logged_flush_failure_ = false;
    std::function<void()> commit_observer_;
};

}  // namespace engine
