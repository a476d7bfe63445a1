#pragma once
// Runs the game on the desktop: in a window with real sound, or headless.

#include <string>

#include "host/desktop/options.h"

namespace desktop {

/// Sets up the data folder, the sound engine, the settings store, the desktop host and ad kit,
/// creates the application through the native initialisation hook (as the Android library's load
/// entry does) and runs its frame loop. Returns the process exit code: 0 after a clean end, 1 when
/// the game's assets are nowhere to be found or no window could be opened, 2 when the data folder
/// or its settings store cannot be used (with the reason in `error`), kMonkeyFoundProblems after a
/// monkey run that found problems, kHandOverUnfinished when a level handed to its solver was
/// not won.
int run_game(const Options& options, std::string& error);

/// Exit code of a monkey run that found a stuck scene or a level that never showed its result.
inline constexpr int kMonkeyFoundProblems = 3;
/// Exit code of a --chaos or --then-autoplay run after which the solver did not win a level
/// that had not shown its result yet.
inline constexpr int kHandOverUnfinished = 4;

}  // namespace desktop
