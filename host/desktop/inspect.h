#pragma once
// `mindloft inspect FILE`: what the game would load from a shape file or a particle file, as
// JSON on standard output. Skipped parts of a malformed file are logged on standard error, as
// the game logs them.

#include <ostream>
#include <string>

namespace desktop {

/// Exit code for a file that cannot be read or is neither kind of file.
inline constexpr int kInspectUnreadable = 2;

/// Writes the JSON for `file` (found like an asset: an absolute or relative path as given, else
/// through the search paths) to `out` and returns 0; otherwise sets `error` to a message naming
/// the file and returns kInspectUnreadable.
int inspect_file(const std::string& file, std::ostream& out, std::string& error);

}  // namespace desktop
