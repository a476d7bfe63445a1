#pragma once
// File search paths for assets and the writable data directory.

#include <optional>
#include <string>
#include <vector>

namespace engine {

/// Resolves asset names against an ordered list of search folders, and owns the writable folder.
class FileUtils {
public:
    /// The process-wide instance. Its search path starts empty; the program adds its asset folder.
    static FileUtils& instance();

    /// Appends a folder to the search path (searched in the order added).
    void add_search_path(const std::string& dir);
    /// Puts a folder at the front of the search path.
    void prepend_search_path(const std::string& dir);
    /// Replaces the whole search path.
    void set_search_paths(std::vector<std::string> dirs);
    const std::vector<std::string>& search_paths() const { return search_paths_; }

    /// Full path of an existing file: an absolute name as is (normalised), else the first search
    /// folder holding it. Relative names with ".." components are refused (assets never climb out).
    std::optional<std::string> full_path(const std::string& name) const;

    /// Sets the folder of variants (the language's folder, "" for none): an asset name is first
    /// looked for as "<folder>/<name>" in the search path, so a variant stands in for the plain
    /// file wherever the game asks for it by name.
    void set_variant_folder(const std::string& folder);
    const std::string& variant_folder() const { return variant_; }
    /// "<folder>/<name>" when the variant folder holds that file, else `name` unchanged. Caches
    /// and logs key on this name, so a picture or sound of one language is never taken for
    /// another's.
    std::string variant_name(const std::string& name) const;

    /// Reads a whole file found through full_path; nullopt when missing or unreadable.
    std::optional<std::string> read_file(const std::string& name) const;

    /// The writable data folder, with a trailing '/'. Defaults to $XDG_DATA_HOME/mindloft-game
    /// (or ~/.local/share/mindloft-game); created on first use.
    std::string writable_path();
    /// Overrides the writable folder (the --data-dir option, tests). Created when missing.
    void set_writable_path(const std::string& dir);

private:
    FileUtils() = default;
    std::vector<std::string> search_paths_;
    std::string writable_;
    std::string variant_;
};

/// Creates a folder and its parents; true when it exists afterwards.
bool make_dirs(const std::string& dir);

}  // namespace engine
