/*
 * Turns a constant array of authored rows into the LevelInfo list that callers look levels up in.
 * A row's place gives its number, and the number gives the following level and the unlock key, so
 * inserting, removing or moving a row renumbers the levels after it. The full list is built once,
 * on the first level_info call with a valid number, and stays unchanged until the program ends.
 * level_count needs only the size of the array and does not start that build.
 */
#include "game/state/level_table.h"

#include <vector>

#include "game/state/settings_keys.h"

namespace {

// Rows in level order: row k is level k.
// clang-format off
constexpr LevelRow kLevels[] = {
    {.class_name = "level_1", .instruction = "Vocal_level_1.mp3", .success_count = 16,
     .hint_hand = true, .per_frame_update = true, .purge_textures = true},
    {.class_name = "level_2", .instruction = "Vocal_level_2.mp3", .success_count = 12,
     .effects_z = 10002, .hint_hand = true, .per_frame_update = true, .purge_textures = true,
     .common_backdrop = true},
    {.class_name = "level_3", .instruction = "Vocal_level_3.mp3",
     .per_frame_update = true, .purge_textures = true, .common_backdrop = true},
    {.class_name = "level_4", .instruction = "Vocal_level_4.mp3",
     .hint_hand = true, .per_frame_update = true, .purge_textures = true, .common_backdrop = true,
     .full_screen_ad = true},
    {.class_name = "level_5", .instruction = "Vocal_level_5.mp3", .success_count = 12,
     .effects_z = 10002, .hint_hand = true, .per_frame_update = true, .purge_textures = true,
     .common_backdrop = true},
    {.class_name = "level_6", .instruction = "Vocal_level_6.mp3", .success_count = 34,
     .purge_textures = true, .common_backdrop = true},
    {.class_name = "level_7", .instruction = "Vocal_level_7.mp3", .success_count = 16,
     .hint_hand = true, .per_frame_update = true, .purge_textures = true},
    {.class_name = "level_8", .instruction = "Vocal_level_8.mp3",
     .per_frame_update = true, .purge_textures = true, .common_backdrop = true,
     .full_screen_ad = true},
    {.class_name = "level_9", .instruction = "Vocal_level_9.mp3", .success_count = 8,
     .hint_hand = true, .per_frame_update = true, .purge_textures = true, .common_backdrop = true},
    {.class_name = "level_10", .instruction = "Vocal_level_10.mp3", .timeout_seconds = 122.0f,
     .hint_hand = true, .purge_textures = true, .common_backdrop = true},
    {.class_name = "level_11", .instruction = "Vocal_level_11.mp3", .success_count = 8,
     .hint_hand = true, .update_starts_in_vocal = true, .purge_textures = true,
     .common_backdrop = true},
    {.class_name = "level_12", .instruction = "Vocal_level_12.mp3", .success_count = 5,
     .hint_hand = true, .per_frame_update = true, .purge_textures = true, .common_backdrop = true,
     .full_screen_ad = true},
    {.class_name = "level_6", .instruction = "Vocal_level_13.mp3", .success_count = 34,
     .purge_textures = true, .common_backdrop = true},
    {.class_name = "level_14", .instruction = "Vocal_level_14.mp3",
     .update_starts_in_vocal = true, .purge_textures = true, .common_backdrop = true},
    {.class_name = "level_15", .instruction = "Vocal_level_15.mp3",
     .per_frame_update = true, .purge_textures = true, .common_backdrop = true},
    {.class_name = "level_16", .instruction = "Vocal_level_16.mp3",
     .hint_hand = true, .per_frame_update = true, .purge_textures = true, .common_backdrop = true,
     .full_screen_ad = true},
    {.class_name = "level_17", .instruction = "Vocal_level_17.mp3", .success_count = 7,
     .per_frame_update = true, .common_backdrop = true},
    {.class_name = "level_18", .instruction = "Vocal_level_18.mp3", .success_count = 9,
     .hint_hand = true, .per_frame_update = true, .purge_textures = true, .common_backdrop = true},
    {.class_name = "level_19", .instruction = "Vocal_level_19.mp3", .success_count = 12,
     .effects_z = 10002, .hint_hand = true, .per_frame_update = true, .purge_textures = true,
     .common_backdrop = true, .full_screen_ad = true},
    {.class_name = "level_20", .instruction = "Vocal_level_20.mp3",
     .per_frame_update = true, .purge_textures = true, .common_backdrop = true},
};
// clang-format on

constexpr int kCount = static_cast<int>(std::size(kLevels));

// Needs n in 1 to kCount, because the array is indexed without a check here. Level 4 reads
// kLevels[3] and gets next_level 5 with the key "Level_5_open"; level 20 gets next_level 0, an
// empty key and last set.
LevelInfo finished(int n) {
    const LevelRow& row = kLevels[n - 1];
    const bool last = n == kCount;
    // 0 is free to stand for "no next level" because numbering starts at 1.
    const int next = last ? 0 : n + 1;
    // A field added to both structs must be copied here too: left out of this list, it would
    // silently be zero or false in every LevelInfo.
    return {
        .number = n,
        .class_name = row.class_name,
        .instruction = row.instruction,
        .success_count = row.success_count,
        .next_level = next,
        .unlock_key = last ? std::string() : settings_keys::level_open(next),
        .effects_z = row.effects_z,
        .timeout_seconds = row.timeout_seconds,
        .hint_hand = row.hint_hand,
        .per_frame_update = row.per_frame_update,
        .update_starts_in_vocal = row.update_starts_in_vocal,
        .purge_textures = row.purge_textures,
        .common_backdrop = row.common_backdrop,
        .full_screen_ad = row.full_screen_ad,
        .last = last,
    };
}

// The local static is filled on first use, and only once even when several threads arrive
// together. Nothing changes the vector afterwards, so pointers to its elements stay valid.
const std::vector<LevelInfo>& table() {
    static const std::vector<LevelInfo> rows = [] {
        std::vector<LevelInfo> out;
        // Ascending order puts level n at index n - 1, the place where level_info looks for it.
        for (int n = 1; n <= kCount; ++n) out.push_back(finished(n));
        return out;
    }();
    return rows;
}

}  // namespace

int level_count() {
    return kCount;
}

// The pointer leads into the shared table: callers neither own nor free it, and the same number
// gives the same pointer each time.
const LevelInfo* level_info(int n) {
    // Must come before the subtraction below: for n = 0, -1 converted to size_t would be a huge
    // index.
    if (n < 1 || n > kCount) return nullptr;
    return &table()[static_cast<std::size_t>(n - 1)];
}
