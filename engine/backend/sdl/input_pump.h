#pragma once
// Turns SDL input into the engine's input events: the mouse and touch fingers as touches in
// design units (exact fit, y up), the back keys, and tilt from keys, a gamepad stick or a real
// accelerometer.

#include <SDL.h>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/input/event_dispatcher.h"

namespace engine {

/// Mixes the tilt sources into one reading (x, y in -1..1) sent about 60 times a second while any
/// source is active.
class TiltMixer {
public:
    /// Reading interval.
    static constexpr double kInterval = 1.0 / 60.0;
    /// Fraction of the way a key-driven reading moves toward its target per reading.
    static constexpr double kKeySmoothing = 0.35;

    /// Held tilt keys: each axis -1, 0 or +1.
    void set_keys(int x, int y) { key_target_x_ = x, key_target_y_ = y; }
    /// A gamepad stick reading (already normalised, y up), or none when no pad is connected.
    void set_stick(bool present, double x, double y);
    /// An accelerometer reading in standard gravities, or none.
    void set_sensor(bool present, double x, double y, double z);

    /// Advances by dt seconds; returns true and fills `out` when a reading is due.
    bool tick(double dt, Acceleration& out);

private:
    bool keys_active() const;

    int key_target_x_ = 0, key_target_y_ = 0;
    double key_x_ = 0, key_y_ = 0;
    bool stick_ = false, sensor_ = false;
    double stick_x_ = 0, stick_y_ = 0;
    double sensor_x_ = 0, sensor_y_ = 0, sensor_z_ = 0;
    double since_ = 0, clock_ = 0;
    bool sent_rest_ = true;  // a final level reading went out after the keys were let go
};

/// Translates SDL events of one window into input events.
class InputPump {
public:
    explicit InputPump(Size design = {1024, 768}) : design_(design) {}
    void set_design_size(Size s) { design_ = s; }
    /// Window size in SDL's window coordinates (what mouse events use).
    void set_window_size(Size s) { window_ = s; }

    /// Appends the input events an SDL event stands for (none for events of other kinds).
    void handle(const SDL_Event& e, std::vector<InputEvent>& out);
    /// Advances the tilt clock; appends an acceleration event when one is due.
    void tick(double dt, std::vector<InputEvent>& out);

    /// Opens or closes gamepads and the accelerometer as they come and go (needs SDL's game
    /// controller and sensor subsystems; harmless without them).
    void open_devices();
    void close_devices();

    TiltMixer& tilt() { return tilt_; }

private:
    Vec2 from_window(float x, float y) const;
    Vec2 from_normalised(float x, float y) const;
    int finger_slot(SDL_FingerID id, bool create);
    void update_keys();
    void read_devices();

    Size design_;
    Size window_{1024, 768};
    bool mouse_down_ = false;
    std::map<SDL_FingerID, int> fingers_;
    std::set<int> used_ids_;
    // Tilt keys held: left, right, down, up.
    bool held_[4] = {false, false, false, false};
    TiltMixer tilt_;
    SDL_GameController* pad_ = nullptr;
    SDL_Sensor* sensor_ = nullptr;
};

}  // namespace engine
