#pragma once
// The desktop's share sheet: the screenshot is copied where the player finds it, in the pictures
// folder under "Mindloft Game", with a timestamped name.

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

/// Runs a program found on PATH with the given arguments (argv[0] included), never through a
/// shell, and returns what it wrote to its standard output; nullopt when it could not be started
/// or did not exit with status 0.
std::optional<std::string> run_program(const std::vector<std::string>& argv);

/// The user's pictures folder: what `xdg-user-dir PICTURES` answers (the program name can be
/// changed for tests), unless that fails or is only the home folder (no pictures folder set up),
/// then $HOME/Pictures. nullopt when neither can be found.
std::optional<std::string> pictures_folder(const std::string& xdg_user_dir = "xdg-user-dir");

/// "Mindloft Game 2026-12-23 10-15-30.png" for that local time.
std::string timestamped_name(std::time_t when);

/// Outcome of saving a picture.
struct SavedPicture {
    bool ok = false;
    std::string path;   // where it went (when ok)
    std::string error;  // why not (when not ok)
};

/// Copies `source` into `<pictures>/Mindloft Game/` under a timestamped name that no existing
/// file has (" (2)", " (3)", … are added when needed). Never overwrites a file.
SavedPicture save_to_pictures(const std::string& source, const std::string& pictures,
                              std::time_t when);

/// What the share sheet does with a picture: save_to_pictures unless a host puts it elsewhere
/// (the browser hands it to the user as a download).
using PictureSaver = std::function<SavedPicture(const std::string& source,
                                                const std::string& pictures, std::time_t when)>;
void set_picture_saver(PictureSaver saver);
SavedPicture save_picture(const std::string& source, const std::string& pictures,
                          std::time_t when);

}  // namespace desktop
