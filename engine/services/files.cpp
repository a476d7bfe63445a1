/*
 * Looks up asset files by trying each search folder in order, and works out on demand where the
 * program may write. read_file and variant_name both resolve names through full_path, so they
 * share its rules and its search order. The variant folder is applied only by variant_name, so a
 * caller that wants variants passes the name through it before reading.
 */
#include "engine/services/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine {

namespace fs = std::filesystem;

FileUtils& FileUtils::instance() {
    static FileUtils utils;
    return utils;
}

void FileUtils::add_search_path(const std::string& dir) { search_paths_.push_back(dir); }

void FileUtils::prepend_search_path(const std::string& dir) {
    search_paths_.insert(search_paths_.begin(), dir);
}

void FileUtils::set_search_paths(std::vector<std::string> dirs) { search_paths_ = std::move(dirs); }

std::optional<std::string> FileUtils::full_path(const std::string& name) const {
    if (name.empty()) return std::nullopt;
    fs::path p(name);
    std::error_code ec;
    if (p.is_absolute()) {
        if (fs::is_regular_file(p, ec)) return p.lexically_normal().string();
        return std::nullopt;
    }
    // Relative asset names never climb out of their search folder.
    for (const auto& part : p) {
        // Compares whole path components, so "a..b.png" passes while "ui/../a.png" is refused.
        if (part == "..") return std::nullopt;
    }
    for (const auto& dir : search_paths_) {
        fs::path candidate = fs::path(dir) / p;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return std::nullopt;
}

void FileUtils::set_variant_folder(const std::string& folder) { variant_ = folder; }

std::string FileUtils::variant_name(const std::string& name) const {
    if (variant_.empty() || name.empty() || fs::path(name).is_absolute()) return name;
    std::string candidate = variant_ + "/" + name;
    // The result is still a search name, not a path: with folder "de", "ui/a.png" becomes
    // "de/ui/a.png".
    return full_path(candidate) ? candidate : name;
}

std::optional<std::string> FileUtils::read_file(const std::string& name) const {
    auto path = full_path(name);
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return out.str();
}

bool make_dirs(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The outcome is judged by what is on disk, so a folder that already existed counts as
    // success.
    return fs::is_directory(dir, ec);
}

std::string FileUtils::writable_path() {
    if (writable_.empty()) {
        std::string base;
        // A variable that is set but empty is treated like an unset one.
        if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
            base = xdg;
        } else if (const char* home = std::getenv("HOME"); home && *home) {
            base = std::string(home) + "/.local/share";
        } else {
            base = fs::temp_directory_path().string();
        }
        set_writable_path(base + "/mindloft-game");
    }
    return writable_;
}

void FileUtils::set_writable_path(const std::string& dir) {
    make_dirs(dir);
    writable_ = dir;
    // Callers can append a file name directly: "/tmp/x" is stored as "/tmp/x/".
    if (writable_.empty() || writable_.back() != '/') writable_ += '/';
}

}  // namespace engine
