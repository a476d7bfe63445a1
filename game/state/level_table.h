#pragma once
// What varies from level to level around the puzzle, for every level, in one place: the table is
// the one source of how many levels there are and of which one is last. A row is a built level
// once its class is registered (level_registry.h).

#include <string>

/// One authored row of the table. Its level number is its place in the table; fields left out
/// take the defaults below.
struct LevelRow {
    const char* class_name;   // the level class that builds the scene (13 uses level_6)
    const char* instruction;  // spoken instruction played by start_vocal
    /// Counter value that means success in check_final; 0 when the level keeps its own marker.
    int success_count = 0;
    int effects_z = 10001;          // z-order of the effects object
    float timeout_seconds = 120.0f;  // when the scheduled check_final fires
    bool hint_hand = false;          // Hint_main is called on the effects object
    /// The frame schedules the per-frame update at set-up (level 10 starts its own once its
    /// last box is dropped).
    bool per_frame_update = false;
    bool update_starts_in_vocal = false;  // the per-frame update starts in start_vocal instead
    bool purge_textures = false;          // cached textures are purged at set-up
    bool common_backdrop = false;         // Common_bg, tree, ground strip and sun
    bool full_screen_ad = false;          // asks the bridge for a full-screen ad 0.7 s after it is built
};

/// The frame's view of one level: its row with the number and the road on filled in (Next
/// opens the following row, whose key a success unlocks; the last row's Next opens the level
/// select). Puzzle details live in each level class.
struct LevelInfo {
    int number;  // 1 … level_count()
    const char* class_name;
    const char* instruction;
    int success_count;
    /// Level opened by Next after a success; 0 (the last level) means the level select.
    int next_level;
    /// Stored as int 1 on success; empty when nothing is unlocked (the last level).
    std::string unlock_key;
    int effects_z;
    float timeout_seconds;
    bool hint_hand;
    bool per_frame_update;
    bool update_starts_in_vocal;
    bool purge_textures;
    bool common_backdrop;
    bool full_screen_ad;
    /// The last level: its result popup has a single button and its Next opens the level select.
    bool last;
};

/// Number of levels in the game (the rows of the table).
int level_count();

/// The row of level n (1 … level_count()); nullptr for any other number.
const LevelInfo* level_info(int n);
