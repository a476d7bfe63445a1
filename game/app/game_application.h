#pragma once
// The application object the engine drives: sizes the view, writes the first-launch settings,
// applies the music and sound switches and starts the splash scene.

#include <memory>

#include "engine/director/application.h"
#include "game/effects/sound_switches.h"

/// Bits per channel of a drawing surface.
struct SurfaceAttributes {
    int red, green, blue, alpha, depth, stencil;
};

class GameApplication : public engine::Application, public SoundSwitches {
public:
    /// The drawing surface the game asks the engine for.
    static constexpr SurfaceAttributes kSurfaceAttributes{8, 8, 8, 8, 24, 8};

    /// Name of the view the launch handler creates when the host made none.
    static constexpr const char* kViewName = "Tarnwickgala";

    GameApplication() = default;
    /// Shuts the audio engine down.
    ~GameApplication() override;
    GameApplication(const GameApplication&) = delete;
    GameApplication& operator=(const GameApplication&) = delete;

    /// The launch handler's ten steps; always true.
    bool on_launch() override;
    /// Stops the frame loop, pauses the music and every effect.
    void on_background() override;
    /// Restarts the frame loop, resumes the music and every effect.
    void on_foreground() override;
};

/// The application held by the process-wide owner (null before the native initialisation).
GameApplication* game_application();
/// Hands an application to the owner; the one it held before is destroyed.
void set_game_application(std::unique_ptr<GameApplication> app);
/// Destroys the held application (process shutdown, test fixtures).
void release_game_application();
