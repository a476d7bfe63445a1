/*
 * Lists the picture file names a level uses, so that they can be loaded before it opens. The list
 * is put together in order: the frame shared by all levels, the common backdrop if the level's
 * table entry asks for it, then the level's own pictures. Those come from a switch as short runs,
 * which level_pictures expands into single names. Only strings are handled here; no file is
 * opened.
 */
#include "game/flow/level_pictures.h"

#include <cstdio>
#include <iterator>

#include "game/state/level_table.h"

namespace {

// Every level's frame: the settings panel's buttons and its dimmed backdrop, the countdown's
// frame and the hint hand.
const char* const kFrame[] = {"Default1.png",       "setting_1.png", "setting_2.png",
                              "setting_3.png",      "setting_4.png", "Common_time_frame.png",
                              "hand_indigation.png"};
// The sky, tree, ground and sun of the levels with the common backdrop.
const char* const kBackdrop[] = {"Common_bg.png", "Common_tree.png", "Common_bg_2.png",
                                 "Common_sun.png"};

// A level's own pictures: names, and numbered runs "…_%d.png" from `first` to `last`.
struct Run {
    // Either a complete file name or a pattern with exactly one %d. A last of 0 marks the complete
    // name, so a numbered run must end at 1 or higher.
    const char* format;
    int first = 0, last = 0;
};

// The names are plain strings used exactly as written, so renaming a picture means changing each
// case that lists it; several pictures appear under more than one level.
std::vector<Run> own_pictures(int n) {
    switch (n) {
        case 1:
        case 7: {
            // Both levels have the same layout and share the two panels; only the background, main
            // and shadow pictures differ. Each gets 3 + 16 + 16 = 35 names.
            const bool one = n == 1;
            return {{one ? "Phase_1_Background.png" : "Phase_7_Background.png"},
                    {"Phase_1_panel_round.png"},
                    {"Phase_1_panel_square.png"},
                    {one ? "Phase_1_main_%d.png" : "Phase_7_main_%d.png", 1, 16},
                    {one ? "Phase_1_shadow_%d.png" : "Phase_7_shadow_%d.png", 1, 16}};
        }
        case 2:
            return {
                {"Phase_2_frame.png"}, {"Phase_2_frame_box.png"}, {"Phase_2_animal_%d.png", 1, 4}};
        case 3:
            return {{"Phase_3_frame.png"},
                    {"Phase_3_panel.png"},
                    {"Phase_3_ball_main.png"},
                    {"Phase_3_ball_green.png"},
                    {"Phase_3_ball_two.png"}};
        case 4:
            return {{"Phase_4_frame.png"},
                    {"Phase_4_body_one.png"},
                    {"Phase_4_body_two.png"},
                    {"Phase_4_ans_body_black.png"},
                    {"Phase_4_ans_body_orange.png"}};
        case 5:
            // Built like level 2, with the same frame and box but six animals of its own; level 19
            // follows the same pattern with twelve.
            return {
                {"Phase_2_frame.png"}, {"Phase_2_frame_box.png"}, {"Phase_5_animal_%d.png", 1, 6}};
        case 6:
        case 13:
            // Levels 6 and 13 use the same four pictures, so a change here reaches both.
            return {{"Phase_6_frame.png"},
                    {"Phase_6_light.png"},
                    {"Phase_6_dark.png"},
                    {"Phase_6_next.png"}};
        case 8:
            // Ten single pictures and a run of four make 14 names.
            return {
                {"Phase_2_frame.png"},      {"Phase_8_Board.png"},       {"Phase_8_pipe_back.png"},
                {"Phase_8_round_back.png"}, {"Phase_8_round_front.png"}, {"Phase_8_line_back.png"},
                {"Phase_8_pre.png"},        {"Phase_8_next.png"},        {"Phase_8_ball_green.png"},
                {"Phase_8_ball_black.png"}, {"Phse_8_line_%d.png", 1, 4}};
        case 9:
            // The two runs go together: each of the seven parts has an answer picture with the
            // same number, so both ranges should change together.
            return {{"Phase_6_frame.png"},
                    {"Phase_9_boat.png"},
                    {"Phase_9_part_%d.png", 1, 7},
                    {"Phase_9_part_ans_%d.png", 1, 7}};
        case 10:
            return {
                {"Phase_10_balue_stand.png"}, {"Phase_10_line.png"}, {"Phase_10_box_%d.png", 1, 4}};
        case 11:
            return {{"Phase_2_frame.png"}, {"Phase_11_mian_%d.png", 1, 9}};
        case 12:
            // Four single pictures and three runs of five make 19 names.
            return {{"Phase_2_frame.png"},
                    {"Level_12_stand_main.png"},
                    {"Level_12_stand_fuse.png"},
                    {"Level_12_fuse_main.png"},
                    {"Level_12_wire_%d.png", 1, 5},
                    {"Level_12_fuse_%d.png", 1, 5},
                    {"Level_12_fuse_ans_%d.png", 1, 5}};
        case 14:
            return {{"Phase_2_frame.png"},
                    {"Level_14_round_main.png"},
                    {"Level_14_round_%d.png", 1, 5},
                    {"Level_14_round_part_%d.png", 1, 5}};
        case 15:
            return {{"Phase_2_frame.png"}, {"Level_15_frame.png"}, {"Level_15_dot.png"}};
        case 16:
            // Three of these also belong to level 4: the frame, the first body and the black
            // answer body.
            return {{"Phase_4_frame.png"},
                    {"Phase_4_body_one.png"},
                    {"Phase_4_ans_body_black.png"},
                    {"Phase_16_ans_body_orange.png"},
                    {"Phase_16_body_%d.png", 1, 4}};
        case 17:
            return {{"Phase_2_frame.png"},
                    {"Phase_17_dot.png"},
                    {"Phase_17_panel_%d.png", 1, 3},
                    {"Phase_17_move_%d.png", 1, 3}};
        case 18:
            return {{"Phase_6_frame.png"},
                    {"Phase_18_frame.png"},
                    {"Phase_18_part_%d.png", 1, 8},
                    {"Phase_18_part_ans_%d.png", 1, 8}};
        case 19:
            return {{"Phase_2_frame.png"},
                    {"Phase_2_frame_box.png"},
                    {"Phase_19_animal_%d.png", 1, 12}};
        case 20:
            // The dot picture is shared with level 15.
            return {{"Phase_2_frame.png"}, {"level_20_frame.png"}, {"Level_15_dot.png"}};
        default:
            // A level that is in the table but has no case here still gets the frame, and the
            // backdrop if its entry asks for it.
            return {};
    }
}

}  // namespace

std::vector<std::string> level_pictures(int n) {
    const LevelInfo* info = level_info(n);
    // A number without a table entry gives an empty list, without even the shared frame.
    if (!info) return {};
    std::vector<std::string> names(std::begin(kFrame), std::end(kFrame));
    if (info->common_backdrop)
        names.insert(names.end(), std::begin(kBackdrop), std::end(kBackdrop));
    for (const Run& run : own_pictures(n)) {
        // A complete name is copied as it is. A run such as "Phase_2_animal_%d.png" from 1 to 4
        // goes on to the loop and gives four names, both ends included.
        if (run.last == 0) {
            names.emplace_back(run.format);
            continue;
        }
        for (int k = run.first; k <= run.last; ++k) {
            // Room for 95 characters and the closing zero; snprintf would cut a longer name short,
            // and the result would then match no picture.
            char name[96];
            std::snprintf(name, sizeof name, run.format, k);
            names.emplace_back(name);
        }
    }
    return names;
}
