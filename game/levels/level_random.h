#pragma once
// The seed of the layout shuffles. Normally the clock in seconds, so two openings in the same
// second lay out alike; a run can pin it (--seed) so that a session replays exactly.

#include <optional>

/// Every later shuffle seeds with `seed` instead of the clock; nullopt goes back to the clock.
void set_layout_seed_override(std::optional<long> seed);
/// The pinned seed, if any.
std::optional<long> layout_seed_override();
/// The seed for a shuffle starting now (the pinned one, else time(nullptr)); remembered as the
/// latest seed used.
long take_layout_seed();
/// The seed the latest shuffle used (nullopt before the first), for recorders and reports.
std::optional<long> last_layout_seed();
