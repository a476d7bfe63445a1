/*
 * Turns the parsed command-line options into the settings of an autoplay session, and looks for
 * problems with the files involved before the run starts. session_options copies the fields, reads
 * a replay through once to validate it, and lets Session::check judge the result. output_problem
 * looks at the output paths for clashes and missing write access, without creating anything. The
 * first reports trouble through `error` and nullopt, while in the second nullopt means that no
 * problem was found.
 */
#include "host/desktop/cli_session.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace desktop {

namespace {

namespace fs = std::filesystem;

std::string replay_error(const std::string& path, const autoplay::ReplayFormatError& e) {
    std::string error = "replay file '" + path + "'";
    if (e.line() > 0) {
        error +=
            " line " + std::to_string(e.line()) + " \"" + autoplay::shown_line(e.text()) + "\"";
    }
    return error + ": " + e.reason();
}

// Opens the replay and reads its header; nullptr and `error` set when it cannot.
std::shared_ptr<autoplay::ReplayReader> open_replay(const std::string& path, std::string& error) {
    // Binary mode hands the bytes to the reader untranslated. The reader takes over the stream, so
    // the file stays open as long as the reader lives.
    auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*in) {
        error = "cannot read the replay file '" + path + "': " + std::strerror(errno);
        return nullptr;
    }
    try {
        return std::make_shared<autoplay::ReplayReader>(std::move(in));
    } catch (const autoplay::ReplayFormatError& e) {
        error = replay_error(path, e);
        return nullptr;
    }
}

// Reads the whole replay once, a line at a time, so that a bad line stops the run before it
// starts; the run then reads the file again as it goes.
std::shared_ptr<autoplay::ReplayReader> checked_replay(const std::string& path,
                                                       std::string& error) {
    {
        // Used up by the check and released at the end of the block, before the file is opened
        // afresh.
        auto reader = open_replay(path, error);
        if (!reader) return nullptr;
        try {
            while (reader->next()) {
            }
        } catch (const autoplay::ReplayFormatError& e) {
            error = replay_error(path, e);
            return nullptr;
        }
        // The loop also ends when reading breaks off, so this tells a read error from the normal
        // end of the file.
        if (reader->read_failed()) {
            error = "cannot read the replay file '" + path + "'";
            return nullptr;
        }
    }
    return open_replay(path, error);
}

// The same file however it is spelled: by identity once it exists, else by its absolute path
// with the links of the part that exists resolved.
bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Compares file identity, so hard and symbolic links to one file count as the same. It yields
    // false if the files cannot be compared, and the paths decide then.
    if (fs::equivalent(a, b, ec)) return true;
    // With /work as the current folder, "a.rec" and "new/../a.rec" both become /work/a.rec, even
    // if neither the file nor the folder new exists.
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return !ec && ca == cb;
}

// The folder a new file or folder at `path` would be made in: its nearest existing ancestor.
fs::path existing_ancestor(const fs::path& path) {
    std::error_code ec;
    // Starts at the parent, not at the path itself. For /tmp/a/b/c.txt with only /tmp present it
    // steps through /tmp/a/b and /tmp/a to /tmp. The root is its own parent, which ends the loop
    // there.
    fs::path p = fs::absolute(path, ec).parent_path();
    while (!p.empty() && !fs::exists(p, ec) && p != p.parent_path()) p = p.parent_path();
    return p;
}

// Returns an empty string when there is no problem. `folder` says which kind of target is
// expected, and `what` is worded to fit into the message.
std::string writable_problem(const char* what, const std::string& path, bool folder) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (fs::exists(st)) {
        if (folder && !fs::is_directory(st))
            return std::string(what) + " '" + path + "' is not a folder";
        if (!folder && fs::is_directory(st))
            return std::string(what) + " '" + path + "' is a folder";
        if (::access(path.c_str(), W_OK) != 0) {
            return std::string("cannot write ") + what + " '" + path + "': " + std::strerror(errno);
        }
        return {};
    }
    const fs::path parent = existing_ancestor(path);
    // The nearest existing ancestor can be a plain file, as with notes.txt/out.json, where nothing
    // can be created below it.
    if (!fs::is_directory(parent, ec)) {
        return std::string("cannot write ") + what + " '" + path + "': " + parent.string() +
               " is not a folder";
    }
    // Creating an entry in a folder takes both write and search permission on it.
    if (::access(parent.c_str(), W_OK | X_OK) != 0) {
        return std::string("cannot write ") + what + " '" + path + "': " + std::strerror(errno);
    }
    return {};
}

}  // namespace

// On failure `error` holds the message and no options are returned.
std::optional<autoplay::SessionOptions> session_options(const Options& options,
                                                        std::string& error) {
    autoplay::SessionOptions s;
    s.start_level = options.level;
    s.autoplay = options.autoplay;
    s.monkey_inputs = options.monkey;
    s.then_autoplay = options.then_autoplay;
    // Sixty steps for each second: 10 seconds become 600 steps, and an unset option becomes 0.
    s.chaos_steps = options.chaos_seconds.value_or(0) * 60;
    s.repeat = options.repeat;
    s.seed = options.seed;
    s.voice_seed = options.voice_seed;
    s.record_path = options.record_file;
    s.report_path = options.report_file;
    s.shots_dir = options.shots_dir;
    s.status_path = options.status_file;
    s.end_by_itself = options.headless;
    if (!options.replay_file.empty()) {
        // Recording into the replay's own file would overwrite the events while the run is still
        // reading them.
        if (!options.record_file.empty() && same_file(options.record_file, options.replay_file)) {
            error = "--record and --replay name the same file '" + options.replay_file + "'";
            return std::nullopt;
        }
        if (!options.report_file.empty() && options.report_file != "-" &&
            same_file(options.report_file, options.replay_file)) {
            error = "--report and --replay name the same file '" + options.replay_file + "'";
            return std::nullopt;
        }
        s.replay_events = checked_replay(options.replay_file, error);
        if (!s.replay_events) return std::nullopt;
        // Taken from the freshly opened reader, whose events the run has yet to consume.
        s.replay = s.replay_events->header();
    }
    // Comes last, so that the check sees the replay's header along with the copied options.
    if (auto problem = autoplay::Session::check(s)) {
        error = *problem;
        return std::nullopt;
    }
    return s;
}

std::optional<std::string> output_problem(const Options& options, const std::string& store_path) {
    // A report path of "-" is not treated as a file, so it skips the clash and write checks.
    const bool report_file = !options.report_file.empty() && options.report_file != "-";
    if (!options.record_file.empty() && report_file &&
        same_file(options.record_file, options.report_file)) {
        return "--record and --report name the same file '" + options.report_file + "'";
    }
    // An option that is not in use gives an empty path here and is skipped.
    for (const auto& [option, path] :
         {std::pair{"--record", options.record_file},
          std::pair{"--report", report_file ? options.report_file : std::string()}}) {
        if (!path.empty() && same_file(path, store_path)) {
            return std::string(option) + " names the settings store '" + store_path + "'";
        }
    }
    if (!options.record_file.empty()) {
        if (auto p = writable_problem("the replay file", options.record_file, false); !p.empty()) {
            return p;
        }
    }
    if (report_file) {
        if (auto p = writable_problem("the report file", options.report_file, false); !p.empty()) {
            return p;
        }
    }
    if (!options.shots_dir.empty()) {
        if (auto p = writable_problem("the screenshot folder", options.shots_dir, true);
            !p.empty()) {
            return p;
        }
    }
    if (!options.status_file.empty()) {
        if (auto p = writable_problem("the status file", options.status_file, false); !p.empty()) {
            return p;
        }
    }
    if (!options.frame_log.empty()) {
        if (options.headless) return "--frame-log times a window's frames; not with --headless";
        if (auto p = writable_problem("the frame log", options.frame_log, false); !p.empty()) {
            return p;
        }
    }
    return std::nullopt;
}

}  // namespace desktop
