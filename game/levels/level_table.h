#pragma once
// What varies from level to level around the puzzle, for all twenty levels, in one place. A row
// is a built level once its class is registered (level_registry.h).

#include <string>

/// The frame's view of one level. Puzzle details live in each level class.
struct LevelInfo {
    int number;              // 1 … 20
    const char* class_name;  // the level class that builds the scene (13 uses level_6)
    /// Counter value that means success in check_final; 0 when the level keeps its own marker.
    int success_count;
    /// Level opened by Next after a success; 0 means the level select.
    int next_level;
    /// Stored as int 1 on success; nullptr when nothing is unlocked.
    const char* unlock_key;
    const char* instruction;  // spoken instruction played by start_vocal
    int effects_z;            // z-order of the effects object
    float timeout_seconds;    // when the scheduled check_final fires
    bool hint_hand;           // Hint_main is called on the effects object
    /// The frame schedules the per-frame update at set-up (level 10 starts its own once its
    /// last box is dropped).
    bool per_frame_update;
    bool update_starts_in_vocal;  // the per-frame update starts in start_vocal instead
    bool purge_textures;      // cached textures are purged at set-up
    bool common_backdrop;     // Common_bg, tree, ground strip and sun
    bool full_screen_ad;      // asks the bridge for a full-screen ad 0.7 s after it is built
    bool one_button_popup;    // the result popup has a single button (level 20)
};

/// The row of level n (1 … 20); nullptr for any other number.
const LevelInfo* level_info(int n);
