#pragma once
// From the command line to the session it asks for: who plays, what is recorded, where the run
// starts and with which seeds.

#include <optional>
#include <string>

#include "host/desktop/session.h"
#include "host/desktop/options.h"

namespace desktop {

/// The session of these options, with the replay file read in. None, and `error` set to a
/// message naming the file (and the line), when the replay file cannot be read or is malformed
/// or the options do not fit together.
std::optional<autoplay::SessionOptions> session_options(const Options& options, std::string& error);

/// Why the outputs of these options cannot be written, checked before any of them is opened: two
/// of them (or one and the settings store at `store_path`) are one file, or a file or folder
/// cannot be made or written there. None when they can.
std::optional<std::string> output_problem(const Options& options, const std::string& store_path);

}  // namespace desktop
