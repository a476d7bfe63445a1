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
std::optional<autoplay::SessionOptions> session_options(const Options& options,
                                                        std::string& error);

}  // namespace desktop
