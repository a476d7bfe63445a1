/*
 * Picks the seed for a layout shuffle, a pinned one before the clock, and remembers it so that the
 * run can be repeated later.
 */
#include "game/levels/level_random.h"

#include <ctime>

namespace {
std::optional<long> g_override;
std::optional<long> g_last;
}  // namespace

void set_layout_seed_override(std::optional<long> seed) {
    g_override = seed;
}

std::optional<long> layout_seed_override() {
    return g_override;
}

long take_layout_seed() {
    const long seed = g_override ? *g_override : static_cast<long>(std::time(nullptr));
    g_last = seed;
    return seed;
}

std::optional<long> last_layout_seed() {
    return g_last;
}
