#pragma once
// What the parents' corner shows of a child's play, kept in the settings store beside the unlock
// keys: attempts, wins and the best time per level, and the reset of all of it.

namespace progress {

/// Levels the corner reports on.
inline constexpr int kLevels = 20;

struct LevelRecord {
    bool open = false;  // level 1 always
    bool won = false;
    int attempts = 0;
    int best_seconds = -1;  // -1: never won
};

/// A level scene of level `n` was built: one more attempt (flushed).
void attempt_started(int n);
/// Level `n` was solved after `seconds`: won, the best time when it is quicker, and the
/// failures in a row forgotten (flushed).
void level_won(int n, float seconds);
/// An attempt at level `n` was lost (time out or stuck): one more failure in a row (flushed).
void attempt_failed(int n);
/// Attempts at level `n` lost in a row since its last win.
int failures_in_row(int n);
/// Level `n` as stored now.
LevelRecord record(int n);
/// Every level locked again but the first, and every attempt, win and time forgotten (flushed).
/// The switches (music, sound, reduced motion, language) stay.
void reset();

}  // namespace progress
