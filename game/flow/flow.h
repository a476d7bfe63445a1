#pragma once
// The one way between the screens and the levels: each side opens the other through these calls
// and never includes the other's headers.

namespace flow {

enum class Transition {
    Cut,   // the new scene replaces the old one at once
    Fade,  // a 0.5 s fade
};

/// Replaces the running scene with the main screen.
void open_main_screen(Transition how);
/// Replaces the running scene with the level select.
void open_level_select(Transition how);
/// Starts loading what level n needs as it opens (its pictures and spoken instruction) on worker
/// threads, for a level about to be opened; changes nothing the game shows or plays.
/// Out-of-range n: nothing.
void prepare_level(int n);
/// Replaces the running scene with level n (Current_Level becomes n); false, with nothing
/// changed, when level n cannot be built.
bool open_level(int n, Transition how);

}  // namespace flow
