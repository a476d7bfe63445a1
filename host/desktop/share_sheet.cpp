/*
 * Finds the user's pictures folder by asking a helper program and copies a screenshot into a
 * subfolder of a given folder, under a name built from the local time. pictures_folder() gets the
 * helper's output through run_program() and falls back to a path under $HOME. save_picture() goes
 * to the saver installed with set_picture_saver() if there is one, else to save_to_pictures();
 * that saver is the only state kept between calls.
 */
#include "host/desktop/share_sheet.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace desktop {

namespace fs = std::filesystem;

std::optional<std::string> run_program(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::nullopt;
#ifdef __EMSCRIPTEN__
    // A browser page starts no programs.
    return std::nullopt;
#else
    int out[2];
    // Both ends close on exec; the duplicate made on standard output does not carry the flag, so
    // the child keeps just that one.
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    // The pointers refer to argv's own strings, which outlive the spawn call; the list must end in
    // a null pointer.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without closing the parent's write end, the read loop would never see end of file.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::nullopt;
    }

    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(out[0]);

    int status = 0;
    // Waiting comes after the pipe is drained, since a child blocked on a full pipe would never
    // exit.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
#endif
}

std::optional<std::string> pictures_folder(const std::string& xdg_user_dir) {
    const char* home_env = std::getenv("HOME");
    const std::string home = home_env != nullptr ? home_env : "";
    if (auto answer = run_program({xdg_user_dir, "PICTURES"})) {
        while (!answer->empty() && (answer->back() == '\n' || answer->back() == '\r')) {
            answer->pop_back();
        }
        std::error_code ec;
        // Compares the actual directories, so a symlink to home counts as home; a folder that does
        // not exist yet gives false and is accepted.
        const bool is_home = !home.empty() && fs::equivalent(*answer, home, ec);
        if (!answer->empty() && fs::path(*answer).is_absolute() && !is_home) return *answer;
    }
    if (home.empty()) return std::nullopt;
    return (fs::path(home) / "Pictures").string();
}

std::string timestamped_name(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local);
    return std::string("Mindloft Game ") + stamp + ".png";
}

SavedPicture save_to_pictures(const std::string& source, const std::string& pictures,
                              std::time_t when) {
    SavedPicture result;
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
        result.error = "the screenshot " + source + " is missing";
        return result;
    }
    const fs::path folder = fs::path(pictures) / "Mindloft Game";
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        result.error = "cannot make the folder " + folder.string();
        return result;
    }
    const std::string name = timestamped_name(when);
    const std::string stem = name.substr(0, name.size() - 4);
    // The first try uses the plain name, the second "<stem> (2).png", and so on up to 999.
    for (int copy = 1; copy < 1000; ++copy) {
        const fs::path target =
            folder / (copy == 1 ? name : stem + " (" + std::to_string(copy) + ").png");
        if (fs::exists(target, ec)) continue;
        // copy_file refuses an existing target, so a file that appeared meanwhile is kept.
        if (fs::copy_file(source, target, fs::copy_options::none, ec)) {
            result.ok = true;
            result.path = target.string();
            return result;
        }
        // Only a name taken since the exists() check moves on to the next number; other errors,
        // such as a full disk, end the attempt.
        if (ec != std::errc::file_exists) {
            result.error = "cannot copy to " + target.string() + ": " + ec.message();
            return result;
        }
    }
    result.error = "too many pictures with the same time in " + folder.string();
    return result;
}

namespace {
PictureSaver& picture_saver() {
    // Built on first use, and empty until a saver is set.
    static PictureSaver saver;
    return saver;
}
}  // namespace

// Passing an empty function brings back save_to_pictures().
void set_picture_saver(PictureSaver saver) { picture_saver() = std::move(saver); }

SavedPicture save_picture(const std::string& source, const std::string& pictures,
                          std::time_t when) {
    if (picture_saver()) return picture_saver()(source, pictures, when);
    return save_to_pictures(source, pictures, when);
}

}  // namespace desktop
