#pragma once
// Platform services that leave the game: opening web and mail addresses, screen capture.

#include <functional>
#include <string>

namespace engine {

/// Asks the platform to open a web or mail address (SDL_OpenURL; never through a shell).
/// True when the platform accepted it.
bool open_url(const std::string& url);
/// Replaces the opener (tests and headless runs record or refuse addresses); empty restores SDL.
void set_url_opener(std::function<bool(const std::string&)> opener);

/// Captures the running scene into a PNG under the writable folder. The completion (success, full
/// path) runs on the main thread at the start of a later step.
void capture_screen(const std::string& filename,
                    std::function<void(bool succeeded, const std::string& path)> done);

}  // namespace engine
