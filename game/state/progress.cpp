/*
 * Keeps each level's play record as separate integers in the shared settings store, with no copy
 * of its own, so a query reads what is stored at that moment. Each function that writes makes its
 * changes first and flushes once at the end. A started attempt raises one counter; its outcome
 * then either clears the row of failures or lengthens it. Winning does not open the next level
 * here.
 */
#include "game/state/progress.h"

#include <algorithm>
#include <cmath>

#include "engine/services/settings_store.h"
#include "game/state/settings_keys.h"

namespace progress {

namespace {

engine::SettingsStore& store() { return engine::SettingsStore::instance(); }

}  // namespace

void attempt_started(int n) {
    const std::string key = settings_keys::level_attempts(n);
    store().set_int(key, store().get_int(key) + 1);
    store().flush();
}

void level_won(int n, float seconds) {
    store().set_int(settings_keys::level_won(n), 1);
    // Rounds to the nearest second, with negative times taken as 0: 12.4 gives 12, 12.5 gives 13.
    const int whole = static_cast<int>(std::lround(std::max(seconds, 0.0f)));
    const std::string best = settings_keys::level_best_seconds(n);
    // The first win is stored whatever its time. With 12 stored, 12 or 13 changes nothing and 11
    // replaces it.
    if (!store().has(best) || whole < store().get_int(best)) store().set_int(best, whole);
    store().erase(settings_keys::level_failures_in_row(n));
    store().flush();
}

void attempt_failed(int n) {
    const std::string key = settings_keys::level_failures_in_row(n);
    store().set_int(key, store().get_int(key) + 1);
    store().flush();
}

int failures_in_row(int n) { return store().get_int(settings_keys::level_failures_in_row(n)); }

LevelRecord record(int n) {
    LevelRecord r;
    // Level 1 is always open, stored or not (the level select stores it on its first visit).
    r.open = n == 1 || store().get_int(settings_keys::level_open(n)) == 1;
    r.won = store().get_int(settings_keys::level_won(n)) == 1;
    r.attempts = store().get_int(settings_keys::level_attempts(n));
    const std::string best = settings_keys::level_best_seconds(n);
    // Asking has() first keeps a stored time of 0 apart from no win.
    r.best_seconds = store().has(best) ? store().get_int(best) : -1;
    return r;
}

void reset() {
    // Runs to this module's own kLevels, not level_count(), so a longer level table needs both
    // raised.
    for (int n = 1; n <= kLevels; ++n) {
        store().set_int(settings_keys::level_open(n), n == 1 ? 1 : 0);
        store().erase(settings_keys::level_won(n));
        store().erase(settings_keys::level_attempts(n));
        store().erase(settings_keys::level_best_seconds(n));
        store().erase(settings_keys::level_failures_in_row(n));
    }
    // Level 11 unlocks itself once again from a fresh start.
    store().erase(settings_keys::kLevel11OpenOnlyOnce);
    store().flush();
}

}  // namespace progress
