/*
 * Keeps typed key/value settings in memory and mirrors them to an SQLite table. Opening validates
 * the file, loads its rows into values_, and falls back to moving a broken file aside or to
 * reading without saving. Getters read values_ and convert between types. Setters change values_
 * at once and note the change in pending_ (or clear_pending_), which flush writes in a single
 * transaction; closing flushes too. The public members that touch this state hold mutex_, while
 * the helpers below them expect their caller to hold it already.
 */
#include "engine/services/settings_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "engine/base/float_chars.h"
#include "engine/base/log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTag = "settings";

// Owns one prepared statement.
class Statement {
  public:
    // A failed prepare leaves stmt_ null and the code in rc_, so callers check ok() before they
    // step or bind. Finalizing a null statement is a no-op, which lets the destructor run either
    // way.
    Statement(sqlite3* db, const char* sql) {
        rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    // A copy would finalize the same handle twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return rc_ == SQLITE_OK && stmt_ != nullptr; }
    int prepare_rc() const { return rc_; }
    sqlite3_stmt* get() const { return stmt_; }
    int step() { return sqlite3_step(stmt_); }
    // Rewinds the statement and drops its bound pointers, so the same compiled SQL can serve the
    // next row and holds no reference to the last row's text.
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

bool is_corruption(int rc) {
    // The low byte of an extended SQLite code is its primary code. SQLITE_CORRUPT_VTAB, for
    // example, is 267 = 256 + 11, and 267 & 0xFF gives 11, SQLITE_CORRUPT.
    const int primary = rc & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Another connection holds a lock (a second copy of the game creating the same store).
bool is_busy(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// How long opening waits for another process's lock, like the busy timeout of a write.
constexpr int kBusyTimeoutMs = 2000;
// Pause between attempts in open(). When each attempt returns at once, 2000 / 10 allows about 200
// of them.
constexpr int kOpenRetryMs = 10;

// Copies the text out of SQLite, so the result stays valid after the connection is closed. Call it
// before close_connection() or another SQLite call on the same handle, as either loses the
// message.
std::string errmsg(sqlite3* db, int rc) {
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

// Only a is lowered, so b must be given in lower case: "YES" matches "yes", but nothing matches
// "Yes". Just the ASCII letters A to Z are folded, independent of the locale.
bool equals_ignore_case(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != b[i]) return false;
    }
    return true;
}

// Accepts the text only if the number takes up the whole of it. "12" gives 12, while "12px" stops
// before the 'p', so ptr differs from end and the result is nullopt. Empty text and numbers out of
// T's range give nullopt too.
template <typename T>
std::optional<T> parse_exact(const std::string& s) {
    T value{};
    const char* end = s.data() + s.size();
    auto [ptr, ec] = engine::from_chars(s.data(), end, value);
    if (s.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::string float_text(float f) {
    char buf[32];
    auto [ptr, ec] = engine::to_chars(buf, buf + sizeof buf, f);
    return ec == std::errc() ? std::string(buf, ptr) : std::string();
}

// Yields text such as YYYYMMDD-HHMMSS, without characters that are awkward in file names. It
// resolves to one second, so move_aside() adds a counter when two names collide.
std::string utc_timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

bool exists(const std::string& p) {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing and its name is not reused.
    return fs::exists(fs::symlink_status(p, ec));
}

// Renames without ever replacing an existing file (plain rename would clobber it).
bool rename_no_replace(const std::string& from, const std::string& to, std::string& why) {
    if (exists(to)) {
        why = to + " already exists";
        return false;
    }
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

// These names go into the table's type column and load_rows() compares against the same literals.
// Changing one here alone would make rows already saved under it be skipped on load.
const char* setting_type_name(SettingType type) {
    switch (type) {
        case SettingType::Bool:
            return "bool";
        case SettingType::Int:
            return "int";
        case SettingType::Float:
            return "float";
        case SettingType::String:
            return "string";
    }
    return "?";
}

SettingsStore& SettingsStore::instance() {
    // Built on first use and destroyed at normal program exit, where the destructor still flushes
    // pending changes.
    static SettingsStore store;
    return store;
}

SettingsStore::~SettingsStore() {
    close();
}

bool SettingsStore::open(const std::string& path) {
    std::lock_guard lock(mutex_);
    // Flushes and closes the store open so far while path_ still names it, so that a failure is
    // logged under the right file. Changes made while no store was open have nowhere to go and are
    // dropped here.
    close_locked();
    path_ = path;
    moved_to_.reset();

    std::string reason;
    OpenResult r = OpenResult::Busy;
    // A store another process is creating or writing is waited for, not taken for broken.
    const auto give_up =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    // The attempt comes before the clock test, so at least one is made. An attempt can also wait
    // inside SQLite for its own busy timeout, so the total wait may run past the deadline.
    while ((r = open_connection(reason)) == OpenResult::Busy &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kOpenRetryMs));
    }
    // Done once only: if the fresh file is judged corrupt as well, the code below gives up instead
    // of moving files aside in a loop. A store that is still Busy after the wait is never moved.
    if (r == OpenResult::Corrupt) {
        if (!move_aside(reason)) return false;
        r = open_connection(reason);
    }
    std::error_code ec;
    if (r == OpenResult::Failed && fs::is_regular_file(path_, ec)) {
        // An existing store that cannot be written now (a full disk, an I/O error): keep its
        // values rather than show saved progress as lost.
        std::string why;
        // The second error goes to its own string, so the log line below still gives the first
        // reason, the one that stopped normal opening.
        if (open_read_only(why) == OpenResult::Ok) r = OpenResult::Ok;
    }
    if (r != OpenResult::Ok) {
        log_line(kTag, "cannot open %s (%s); settings will not be saved", path.c_str(),
                 reason.c_str());
        close_connection();
        values_.clear();
        return false;
    }
    if (read_only_) {
        log_line(kTag,
                 "%s can be read but not written; keeping its settings, nothing will be "
                 "saved",
                 path.c_str());
    }
    return true;
}

SettingsStore::OpenResult SettingsStore::open_connection(std::string& reason) {
    values_.clear();
    read_only_ = false;
    std::error_code ec;
    const auto status = fs::symlink_status(path_, ec);
    if (fs::exists(status)) {
        // The outer test looks at the entry itself and this one follows links. A directory or a
        // link to a missing file therefore ends up here and is reported as Corrupt, which makes
        // open() rename it out of the way.
        if (!fs::is_regular_file(fs::status(path_, ec))) {
            reason = "not a regular file";
            return OpenResult::Corrupt;
        }
        // Reported as Corrupt because renaming needs rights on the folder, not on the file, so
        // moving it aside can still work.
        if (::access(path_.c_str(), R_OK) != 0) {
            reason = std::string("unreadable: ") + std::strerror(errno);
            return OpenResult::Corrupt;
        }
        // Readable but not writable here (file or folder): keep what it holds, save nothing.
        const fs::path file(path_);
        const std::string folder =
            file.has_parent_path() ? file.parent_path().string() : std::string(".");
        // The folder matters as well as the file, since SQLite creates its journal files beside
        // the database. A bare name such as "settings.db" has no parent path, so "." is tested.
        if (::access(path_.c_str(), W_OK) != 0 || ::access(folder.c_str(), W_OK) != 0) {
            return open_read_only(reason);
        }
    }

    int rc =
        sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        reason = errmsg(db_, rc);
        // SQLite usually hands back a connection even when opening fails, and it has to be closed
        // as well.
        close_connection();
        return is_corruption(rc) ? OpenResult::Corrupt : OpenResult::Failed;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);

    // Has to come before the setup below, which writes to the file: a damaged or foreign database
    // must be recognised while it is still unchanged.
    if (const OpenResult checked = check_contents(reason); checked != OpenResult::Ok) {
        close_connection();
        return checked;
    }

    // WAL makes each commit atomic and durable with one sync; FULL syncs at every commit, NORMAL
    // only when the log is folded back into the file.
    const std::string setup = std::string("PRAGMA journal_mode=WAL;") +
                              (sync_each_commit_ ? "PRAGMA synchronous=FULL;"
                                                 : "PRAGMA synchronous=NORMAL;") +
                              "CREATE TABLE IF NOT EXISTS settings ("
                              "  key TEXT PRIMARY KEY NOT NULL,"
                              "  type TEXT NOT NULL,"
                              "  value) WITHOUT ROWID;";
    rc = sqlite3_exec(db_, setup.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        reason = errmsg(db_, rc);
        close_connection();
        if (is_busy(rc)) return OpenResult::Busy;
        return is_corruption(rc) ? OpenResult::Corrupt : OpenResult::Failed;
    }
    const OpenResult loaded = load_rows(reason);
    if (loaded != OpenResult::Ok) close_connection();
    return loaded;
}

// Tries an ordinary read-only connection first and the immutable one only if that fails for a
// reason other than damage or a lock. Corrupt is never returned, so open() does not try to move a
// file that was reached this way. read_only_ is set last because close_connection() resets it.
SettingsStore::OpenResult SettingsStore::open_read_only(std::string& reason) {
    // A WAL store in a read-only folder cannot make its shared-memory index; "immutable" then
    // reads the main file as it lies (the last close folded the journal into it).
    const std::string uri = "file:" + path_;
    int rc = sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        // Opening alone may not read the file yet. This query makes SQLite read the schema, so
        // problems show up here, where the immutable fallback can still be chosen.
        rc = sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK && !is_corruption(rc) && !is_busy(rc)) {
        close_connection();
        rc = sqlite3_open_v2((uri + "?immutable=1").c_str(), &db_,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    }
    if (rc != SQLITE_OK) {
        reason = errmsg(db_, rc);
        close_connection();
        // A damaged file that cannot be moved aside anyway is left as it is.
        return is_busy(rc) ? OpenResult::Busy : OpenResult::Failed;
    }
    std::string why;
    OpenResult r = check_contents(why);
    if (r == OpenResult::Ok) r = load_rows(why);
    if (r != OpenResult::Ok) {
        reason = why;
        close_connection();
        // Busy is passed on so that the retry loop in open() can wait; Corrupt and Failed both
        // become Failed.
        return r == OpenResult::Busy ? r : OpenResult::Failed;
    }
    read_only_ = true;
    return OpenResult::Ok;
}

// Read-only checks, so a damaged file is moved aside exactly as it was found.
SettingsStore::OpenResult SettingsStore::check_contents(std::string& reason) {
    auto failed = [&](int rc) {
        reason = errmsg(db_, rc);
        if (is_busy(rc)) return OpenResult::Busy;
        return is_corruption(rc) ? OpenResult::Corrupt : OpenResult::Failed;
    };
    {
        Statement check(db_, "PRAGMA integrity_check(1)");  // the first problem is enough
        const int rc = check.ok() ? check.step() : check.prepare_rc();
        if (rc != SQLITE_ROW) return failed(rc);
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
        if (!text || std::strcmp(text, "ok") != 0) {
            reason = std::string("integrity check failed: ") + (text ? text : "no result");
            std::replace(reason.begin(), reason.end(), '\n', ' ');
            return OpenResult::Corrupt;
        }
    }
    bool has_table = false;
    {
        Statement schema(db_,
                         "SELECT count(*), sum(type = 'table' AND name = 'settings') "
                         "FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'");
        const int rc = schema.ok() ? schema.step() : schema.prepare_rc();
        if (rc != SQLITE_ROW) return failed(rc);
        // In a new, empty database the count is 0 and sum() over no rows is NULL, which reads as
        // 0. That case passes without a table, and open_connection() creates it. Objects without a
        // settings table mean the file belongs to something else.
        const bool empty = sqlite3_column_int64(schema.get(), 0) == 0;
        has_table = sqlite3_column_int64(schema.get(), 1) > 0;
        if (!empty && !has_table) {
            reason = "a database without a settings table";
            return OpenResult::Corrupt;
        }
    }
    if (has_table) {
        // Our table has exactly these three columns; another shape (an extra NOT NULL column,
        // say) would make every save fail for good.
        Statement columns(db_, "SELECT name FROM pragma_table_info('settings') ORDER BY cid");
        if (!columns.ok()) return failed(columns.prepare_rc());
        std::string names;
        int rc;
        while ((rc = columns.step()) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 0));
            names += std::string(name ? name : "") + ",";
        }
        if (rc != SQLITE_DONE) return failed(rc);
        // The names are joined in column order with a comma after each, so this one comparison
        // checks number, names and order. A table with an added column x gives "key,type,value,x,"
        // and is refused; the message drops the last comma.
        if (names != "key,type,value,") {
            reason =
                "a settings table of another shape (" + names.substr(0, names.size() - 1) + ")";
            return OpenResult::Corrupt;
        }
    }
    return OpenResult::Ok;
}

// Fills values_ from the table. A row counts only if its type name and SQLite's storage class
// agree; other rows are logged and skipped. An error part way through empties values_, so a
// partial set is never taken for the whole.
SettingsStore::OpenResult SettingsStore::load_rows(std::string& reason) {
    Statement select(db_, "SELECT key, type, value FROM settings");
    if (!select.ok()) {
        // The table exists (checked above) but not with our columns.
        reason = std::string("settings table unreadable: ") + sqlite3_errmsg(db_);
        if (is_busy(select.prepare_rc())) return OpenResult::Busy;
        // SQLITE_ERROR at prepare means the query does not fit the table, which retrying cannot
        // cure, so it is treated like damage.
        const bool corrupt =
            (select.prepare_rc() & 0xFF) == SQLITE_ERROR || is_corruption(select.prepare_rc());
        return corrupt ? OpenResult::Corrupt : OpenResult::Failed;
    }
    int rc;
    while ((rc = select.step()) == SQLITE_ROW) {
        sqlite3_stmt* s = select.get();
        const auto* key_text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        const auto* type_text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        if (!key_text || !type_text) continue;
        // The byte count is read after the text, as SQLite advises, so that it matches the UTF-8
        // form. Using it instead of a terminator keeps keys with embedded zero bytes whole.
        std::string key(key_text, static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
        const std::string type = type_text;
        const int storage = sqlite3_column_type(s, 2);
        std::optional<SettingValue> value;
        if (type == "bool" && storage == SQLITE_INTEGER) {
            value = sqlite3_column_int64(s, 2) != 0;
        } else if (type == "int" && storage == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_column_int64(s, 2);
            // Stored integers are 64-bit. One outside int's range, such as 3000000000, leaves
            // value empty and the row is ignored rather than wrapped.
            if (v >= INT_MIN && v <= INT_MAX) value = static_cast<int>(v);
        } else if (type == "float" && (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER)) {
            value = static_cast<float>(sqlite3_column_double(s, 2));
        } else if (type == "float" && storage == SQLITE_NULL) {
            value = std::nanf("");  // SQLite stores a NaN as NULL
        } else if (type == "string" && storage == SQLITE_TEXT) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
            value = std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, 2)));
        }
        if (!value) {
            // One odd row is no reason to drop every other setting; it stays in the file.
            log_line(kTag, "ignoring stored key '%s': type '%s' with an unreadable value",
                     key.c_str(), type.c_str());
            continue;
        }
        values_[std::move(key)] = std::move(*value);
    }
    if (rc != SQLITE_DONE) {
        reason = errmsg(db_, rc);
        values_.clear();
        if (is_busy(rc)) return OpenResult::Busy;
        return is_corruption(rc) ? OpenResult::Corrupt : OpenResult::Failed;
    }
    return OpenResult::Ok;
}

bool SettingsStore::move_aside(const std::string& reason) {
    const std::string base = path_ + ".corrupt-" + utc_timestamp();
    std::string target = base;
    // A name is taken only if its "-wal" and "-journal" companions are free too, since those files
    // move along under the same stem. If base is in use, base-2 is tried next, then base-3.
    for (int n = 2; exists(target) || exists(target + "-wal") || exists(target + "-journal"); ++n) {
        target = base + "-" + std::to_string(n);
    }
    std::string why;
    // The main file goes first. If it cannot be moved, its journals have not been touched and
    // still match it.
    if (!rename_no_replace(path_, target, why)) {
        log_line(kTag,
                 "%s is unusable (%s) and cannot be moved aside (%s); left untouched, "
                 "settings will not be saved",
                 path_.c_str(), reason.c_str(), why.c_str());
        return false;
    }
    // A journal belongs to the file it was written for: keep it with the evidence.
    for (const char* suffix : {"-wal", "-journal"}) {
        if (exists(path_ + suffix)) rename_no_replace(path_ + suffix, target + suffix, why);
    }
    std::error_code ec;
    fs::remove(path_ + "-shm", ec);  // shared-memory index only; rebuilt from the WAL
    moved_to_ = target;
    log_line(kTag, "%s is unusable (%s); moved it to %s and starting with empty settings",
             path_.c_str(), reason.c_str(), target.c_str());
    return true;
}

// Only drops the connection: values_ and pending_ are left to the caller. Clearing db_ makes a
// second call harmless and is what is_open() and flush_locked() test.
void SettingsStore::close_connection() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    read_only_ = false;
}

void SettingsStore::close() {
    std::lock_guard lock(mutex_);
    close_locked();
}

void SettingsStore::close_locked() {
    // The flush needs the open connection, so it comes before close_connection(). It is the last
    // chance to save: the pending changes are discarded below even if it fails.
    if (db_ && (clear_pending_ || !pending_.empty())) flush_locked();
    close_connection();
    values_.clear();
    pending_.clear();
    clear_pending_ = false;
    logged_flush_failure_ = false;
}

bool SettingsStore::is_open() const {
    std::lock_guard lock(mutex_);
    return db_ != nullptr;
}

bool SettingsStore::read_only() const {
    std::lock_guard lock(mutex_);
    return db_ != nullptr && read_only_;
}

std::string SettingsStore::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

std::optional<std::string> SettingsStore::moved_aside_to() const {
    std::lock_guard lock(mutex_);
    return moved_to_;
}

// The caller must hold mutex_ for as long as it uses the pointer, which leads into values_ and
// ends with the entry's removal.
const SettingValue* SettingsStore::find(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

// Numbers are true unless zero. Of strings, "true", "yes" and "1" are true and "false", "no", "0"
// and "" are false, with letter case ignored; other text, such as "maybe", gives def.
bool SettingsStore::get_bool(const std::string& key, bool def) const {
    std::lock_guard lock(mutex_);
    const SettingValue* v = find(key);
    if (!v) return def;
    if (const auto* b = std::get_if<bool>(v)) return *b;
    if (const auto* i = std::get_if<int>(v)) return *i != 0;
    if (const auto* f = std::get_if<float>(v)) return *f != 0.f;
    const auto& s = std::get<std::string>(*v);
    if (equals_ignore_case(s, "true") || equals_ignore_case(s, "yes") || s == "1") return true;
    if (equals_ignore_case(s, "false") || equals_ignore_case(s, "no") || s == "0" || s.empty()) {
        return false;
    }
    return def;
}

int SettingsStore::get_int(const std::string& key, int def) const {
    std::lock_guard lock(mutex_);
    const SettingValue* v = find(key);
    if (!v) return def;
    if (const auto* i = std::get_if<int>(v)) return *i;
    if (const auto* b = std::get_if<bool>(v)) return *b ? 1 : 0;
    if (const auto* f = std::get_if<float>(v)) {
        // NaN has no integer value, and converting an out-of-range float to int is undefined in
        // C++, so both are dealt with before the cast. 3e9 gives INT_MAX.
        if (std::isnan(*f)) return def;
        // INT_MAX is not a float; 2^31 is the first float past it.
        if (*f >= 2147483648.f) return INT_MAX;
        if (*f <= -2147483648.f) return INT_MIN;
        // Truncates toward zero: 2.9 gives 2 and -2.9 gives -2. The string "2.9", by contrast, is
        // not a whole int and gives def below.
        return static_cast<int>(*f);
    }
    return parse_exact<int>(std::get<std::string>(*v)).value_or(def);
}

float SettingsStore::get_float(const std::string& key, float def) const {
    std::lock_guard lock(mutex_);
    const SettingValue* v = find(key);
    if (!v) return def;
    if (const auto* f = std::get_if<float>(v)) return *f;
    // Floats hold integers exactly only up to 2^24, so 16777217 comes back as 16777216.
    if (const auto* i = std::get_if<int>(v)) return static_cast<float>(*i);
    if (const auto* b = std::get_if<bool>(v)) return *b ? 1.f : 0.f;
    return parse_exact<float>(std::get<std::string>(*v)).value_or(def);
}

std::string SettingsStore::get_string(const std::string& key, const std::string& def) const {
    std::lock_guard lock(mutex_);
    const SettingValue* v = find(key);
    if (!v) return def;
    if (const auto* s = std::get_if<std::string>(v)) return *s;
    if (const auto* b = std::get_if<bool>(v)) return *b ? "true" : "false";
    if (const auto* i = std::get_if<int>(v)) return std::to_string(*i);
    return float_text(std::get<float>(*v));
}

// The copy into values_ must come first, because the second line moves value away. Each key has
// one pending entry, so setting it repeatedly before a flush writes only the last value.
void SettingsStore::set_value(const std::string& key, SettingValue value) {
    std::lock_guard lock(mutex_);
    values_[key] = value;
    pending_[key] = std::move(value);
}

void SettingsStore::set_bool(const std::string& key, bool value) {
    set_value(key, value);
}
void SettingsStore::set_int(const std::string& key, int value) {
    set_value(key, value);
}
void SettingsStore::set_float(const std::string& key, float value) {
    set_value(key, value);
}
void SettingsStore::set_string(const std::string& key, const std::string& value) {
    set_value(key, value);
}

bool SettingsStore::has(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return find(key) != nullptr;
}

std::optional<SettingType> SettingsStore::type_of(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const SettingValue* v = find(key);
    if (!v) return std::nullopt;
    // Works only while SettingType lists its enumerators in the order of SettingValue's
    // alternatives; flush_locked() relies on the same match when it picks the type name.
    return static_cast<SettingType>(v->index());
}

std::vector<SettingEntry> SettingsStore::entries() const {
    std::lock_guard lock(mutex_);
    std::vector<SettingEntry> out;
    out.reserve(values_.size());
    for (const auto& [key, value] : values_) out.push_back({key, value});
    return out;
}

void SettingsStore::erase(const std::string& key) {
    std::lock_guard lock(mutex_);
    values_.erase(key);
    // An empty optional marks a deletion for the next flush and replaces a value still waiting
    // under this key. Deleting a key that has no row is not an error.
    pending_[key] = std::nullopt;
}

void SettingsStore::clear() {
    std::lock_guard lock(mutex_);
    values_.clear();
    // Earlier changes are overtaken by the wipe. Later ones gather in pending_ and are written
    // after it: set a, clear, set b leaves only b in the table.
    pending_.clear();
    clear_pending_ = true;
}

bool SettingsStore::dirty() const {
    std::lock_guard lock(mutex_);
    return clear_pending_ || !pending_.empty();
}

bool SettingsStore::flush() {
    std::lock_guard lock(mutex_);
    return flush_locked();
}

// Writes all pending changes or none. They are forgotten only after COMMIT succeeds, so a failed
// flush can be repeated as it stands. logged_flush_failure_ limits the log to one line per run of
// failures.
bool SettingsStore::flush_locked() {
    if (!db_) {
        if (!logged_flush_failure_) {
            log_line(kTag, "not saved: the settings store is not open");
            logged_flush_failure_ = true;
        }
        return false;
    }
    if (!clear_pending_ && pending_.empty()) return true;
    if (read_only_) return false;  // said once when it was opened

    std::string failure;
    auto run = [&](const char* sql) {
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        // Copied right away, because the ROLLBACK further down would replace the connection's
        // message.
        if (rc != SQLITE_OK) failure = sqlite3_errmsg(db_);
        return rc == SQLITE_OK;
    };
    // IMMEDIATE takes the write lock at the start, so waiting for another process happens here and
    // not half way through the changes.
    bool ok = run("BEGIN IMMEDIATE");
    if (ok && clear_pending_) ok = run("DELETE FROM settings");
    if (ok && !pending_.empty()) {
        Statement upsert(db_,
                         "INSERT OR REPLACE INTO settings (key, type, value) VALUES (?, ?, ?)");
        Statement remove(db_, "DELETE FROM settings WHERE key = ?");
        ok = upsert.ok() && remove.ok();
        for (auto it = pending_.begin(); ok && it != pending_.end(); ++it) {
            const std::string& key = it->first;
            Statement& stmt = it->second ? upsert : remove;
            sqlite3_stmt* s = stmt.get();
            // SQLITE_STATIC means SQLite keeps the pointer without copying. That holds because
            // pending_ is not changed during the loop and the bindings are cleared after each
            // step.
            sqlite3_bind_text64(s, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
            if (const auto& value = it->second) {
                const auto type = static_cast<SettingType>(value->index());
                sqlite3_bind_text(s, 2, setting_type_name(type), -1, SQLITE_STATIC);
                if (const auto* b = std::get_if<bool>(&*value)) {
                    sqlite3_bind_int(s, 3, *b ? 1 : 0);
                } else if (const auto* i = std::get_if<int>(&*value)) {
                    sqlite3_bind_int(s, 3, *i);
                } else if (const auto* f = std::get_if<float>(&*value)) {
                    // Widening a float to double is exact, so the cast in load_rows() restores the
                    // same value. SQLite stores a NaN as NULL, which load_rows() turns back into
                    // NaN.
                    sqlite3_bind_double(s, 3, static_cast<double>(*f));
                } else {
                    const auto& str = std::get<std::string>(*value);
                    sqlite3_bind_text64(s, 3, str.data(), str.size(), SQLITE_STATIC, SQLITE_UTF8);
                }
            }
            ok = stmt.step() == SQLITE_DONE;
            stmt.reset();
        }
        if (!ok && failure.empty()) failure = sqlite3_errmsg(db_);
    }
    if (ok) ok = run("COMMIT");
    if (!ok) {
        // Autocommit is off only inside a transaction. If BEGIN itself failed, there is nothing to
        // roll back.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        if (!logged_flush_failure_) {
            log_line(kTag, "saving to %s failed (%s); changes kept for the next flush",
                     path_.c_str(), failure.c_str());
            logged_flush_failure_ = true;
        }
        return false;
    }
    pending_.clear();
    clear_pending_ = false;
    logged_flush_failure_ = false;
    // Runs after the pending state is reset but with mutex_ still held, so an observer should be
    // brief and not call back into the store. A flush with nothing to write returns earlier and
    // does not notify it.
    if (commit_observer_) commit_observer_();
    return true;
}

void SettingsStore::set_commit_observer(std::function<void()> observer) {
    std::lock_guard lock(mutex_);
    commit_observer_ = std::move(observer);
}

}  // namespace engine
