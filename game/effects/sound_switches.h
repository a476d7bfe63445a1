#pragma once
// The music and sound switches: the stored value, the global flag and the volume move together.
// The main screen and the in-level settings panel flip them; the application applies the stored
// ones at launch.

/// Class-level operations (no object needed); GameApplication offers them as its own.
struct SoundSwitches {
    /// isMusicOn = (on != 0), stored under "isMusicOn" and flushed; music volume 0.5 or 0.0.
    static void setMusicStatus(float on);
    /// isSoundOn = (on != 0), stored under "isSoundOn" and flushed; effect volume 1.0 or 0.0.
    static void setSoundStatus(float on);
};
