/*
 * Holds the fixed data of the levels as one constant array and hands out pointers into it. Rows
 * are found by position, not by their number field, so row n must stay at index n - 1, and a row
 * inserted in the middle would shift the levels after it. The values are matched to LevelInfo's
 * fields purely by order, so a field added or moved there needs the same change in the rows;
 * neighbouring flags swapped by mistake would still compile.
 */
#include "game/levels/level_table.h"

namespace {

// clang-format off
constexpr LevelInfo kLevels[] = {
//  n   class       count next key               instruction            fx z    time-out hint  update vocal  purge  backdrop ad    1-button
    {1, "level_1",  16,  2,  "Level_2_open",  "Vocal_level_1.mp3",  10001, 120.0f, true,  true,  false, true,  false,  false, false},
    {2, "level_2",  12,  3,  "Level_3_open",  "Vocal_level_2.mp3",  10002, 120.0f, true,  true,  false, true,  true,   false, false},
    {3, "level_3",  0,   4,  "Level_4_open",  "Vocal_level_3.mp3",  10001, 120.0f, false, true,  false, true,  true,   false, false},
    {4, "level_4",  0,   5,  "Level_5_open",  "Vocal_level_4.mp3",  10001, 120.0f, true,  true,  false, true,  true,   true,  false},
    {5, "level_5",  12,  6,  "Level_6_open",  "Vocal_level_5.mp3",  10002, 120.0f, true,  true,  false, true,  true,   false, false},
    {6, "level_6",  34,  7,  "Level_7_open",  "Vocal_level_6.mp3",  10001, 120.0f, false, false, false, true,  true,   false, false},
    {7, "level_7",  16,  8,  "Level_8_open",  "Vocal_level_7.mp3",  10001, 120.0f, true,  true,  false, true,  false,  false, false},
    {8, "level_8",  0,   9,  "Level_9_open",  "Vocal_level_8.mp3",  10001, 120.0f, false, true,  false, true,  true,   true,  false},
    {9, "level_9",  8,   10, "Level_10_open", "Vocal_level_9.mp3",  10001, 120.0f, true,  true,  false, true,  true,   false, false},
    {10, "level_10", 0,  11, "Level_11_open", "Vocal_level_10.mp3", 10001, 122.0f, true,  false, false, true,  true,   false, false},
    {11, "level_11", 8,  12, "Level_12_open", "Vocal_level_11.mp3", 10001, 120.0f, true,  false, true,  true,  true,   false, false},
    {12, "level_12", 5,  14, "Level_13_open", "Vocal_level_12.mp3", 10001, 120.0f, true,  true,  false, true,  true,   true,  false},
    {13, "level_6",  34, 14, "Level_14_open", "Vocal_level_13.mp3", 10001, 120.0f, false, false, false, true,  true,   false, false},
    {14, "level_14", 0,  15, "Level_15_open", "Vocal_level_14.mp3", 10001, 120.0f, false, false, true,  true,  true,   false, false},
    {15, "level_15", 0,  16, "Level_16_open", "Vocal_level_15.mp3", 10001, 120.0f, false, true,  false, true,  true,   false, false},
    {16, "level_16", 0,  17, "Level_17_open", "Vocal_level_16.mp3", 10001, 120.0f, true,  true,  false, true,  true,   true,  false},
    {17, "level_17", 7,  18, "Level_18_open", "Vocal_level_17.mp3", 10001, 120.0f, false, true,  false, false, true,   false, false},
    {18, "level_18", 9,  19, "Level_19_open", "Vocal_level_18.mp3", 10001, 120.0f, true,  true,  false, true,  true,   false, false},
    {19, "level_19", 12, 20, "Level_20_open", "Vocal_level_19.mp3", 10002, 120.0f, true,  true,  false, true,  true,   true,  false},
    {20, "level_20", 0,  0,  nullptr,         "Vocal_level_20.mp3", 10001, 120.0f, false, true,  false, true,  true,   false, true},
};
// clang-format on

}  // namespace

// The array lives as long as the program, so a caller such as LevelFrame may keep the pointer
// without owning it.
const LevelInfo* level_info(int n) {
    // The null result also ends the registry's loops, which count up from 1 until no row is found.
    // With twenty rows, 20 passes and 21 does not.
    if (n < 1 || n > static_cast<int>(std::size(kLevels))) return nullptr;
    // Level 13 reads index 12, whose class name is level_6; two numbers can share a class, so a
    // class name does not identify a row.
    return &kLevels[n - 1];
}
