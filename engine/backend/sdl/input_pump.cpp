/*
 * Turns SDL mouse, finger, key and gamepad events, plus polled stick and accelerometer values,
 * into the engine's input events. handle() appends touches and back keys at once, but tilt keys
 * only change state that the mixer reads later. Each tick() polls the open devices into the mixer,
 * which sums its sources and gives a reading when one is due. Mouse and fingers share one pool of
 * touch ids, so two touches held at once never carry the same id.
 */
#include "engine/backend/sdl/input_pump.h"

#include <algorithm>
#include <cmath>

#include "engine/input/events.h"

namespace engine {

// --- TiltMixer --------------------------------------------------------------------------------

void TiltMixer::set_stick(bool present, double x, double y) {
    // An absent stick is stored as zero, so tick() can add all the sources without asking which
    // are present.
    stick_ = present;
    stick_x_ = present ? x : 0;
    stick_y_ = present ? y : 0;
}

void TiltMixer::set_sensor(bool present, double x, double y, double z) {
    sensor_ = present;
    sensor_x_ = present ? x : 0;
    sensor_y_ = present ? y : 0;
    sensor_z_ = present ? z : 0;
}

// The eased values count as well as the targets, so after a key is let go readings go on until the
// tilt is back at zero.
bool TiltMixer::keys_active() const {
    return key_target_x_ != 0 || key_target_y_ != 0 || key_x_ != 0 || key_y_ != 0;
}

bool TiltMixer::tick(double dt, Acceleration& out) {
    clock_ += dt;
    since_ += dt;
    // The time left over is carried on: a first dt of 0.020 s gives a reading and keeps about
    // 0.0033 s toward the next.
    if (since_ < kInterval) return false;
    // A long frame gives one reading, not a burst of stale ones.
    since_ = since_ >= 2 * kInterval ? 0 : since_ - kInterval;

    auto approach = [](double& v, int target) {
        v += (target - v) * kKeySmoothing;
        // Easing alone would only creep toward the target and keep the keys active long after
        // release. With the snap, a tilt of 1 falls to 0.65, 0.4225 and so on, and is exactly 0 at
        // the 11th reading.
        if (std::fabs(v - target) < 0.01) v = target;
    };
    approach(key_x_, key_target_x_);
    approach(key_y_, key_target_y_);

    const bool stick_moved = stick_ && (stick_x_ != 0 || stick_y_ != 0);
    const bool active = keys_active() || stick_moved || sensor_;
    // When the last source goes quiet one more reading still goes out, so listeners see the level
    // position; after that nothing is sent until a source is active again.
    if (!active && sent_rest_) return false;
    sent_rest_ = !active;
    out.x = std::clamp(key_x_ + stick_x_ + sensor_x_, -1.0, 1.0);
    out.y = std::clamp(key_y_ + stick_y_ + sensor_y_, -1.0, 1.0);
    // Without a real sensor the device is taken to lie face up.
    out.z = sensor_ ? sensor_z_ : -1.0;
    out.timestamp = clock_;
    return true;
}

// --- InputPump --------------------------------------------------------------------------------

namespace {

constexpr double kStickDeadZone = 0.15;

InputEvent touch_event(TouchPhase phase, int id, Vec2 at) {
    InputEvent e;
    e.type = InputEvent::Type::touch;
    e.phase = phase;
    e.id = id;
    e.location = at;
    return e;
}

bool is_back_key(SDL_Keycode k) {
    return k == SDLK_ESCAPE || k == SDLK_BACKSPACE || k == SDLK_AC_BACK;
}

// Index into InputPump::held_: left, right, down, up; -1 for other keys.
int tilt_key(SDL_Keycode k) {
    switch (k) {
        case SDLK_LEFT: case SDLK_a: return 0;
        case SDLK_RIGHT: case SDLK_d: return 1;
        case SDLK_DOWN: case SDLK_s: return 2;
        case SDLK_UP: case SDLK_w: return 3;
        default: return -1;
    }
}

}  // namespace

// Window y runs down and design y up, hence the flip. In a 2048x1536 window with a 1024x768
// design, (512, 384) becomes (256, 576). A window size of zero is replaced by 1 to avoid dividing
// by it.
Vec2 InputPump::from_window(float x, float y) const {
    const float w = window_.width > 0 ? window_.width : 1, h = window_.height > 0 ? window_.height : 1;
    return {x / w * design_.width, (1.0f - y / h) * design_.height};
}

Vec2 InputPump::from_normalised(float x, float y) const {
    return {x * design_.width, (1.0f - y) * design_.height};
}

// Gives a finger the lowest free id and keeps it until the finger lifts. With 0 and 1 down,
// lifting 0 makes the next finger 0 again. Returns -1 for an unknown finger when create is false.
int InputPump::finger_slot(SDL_FingerID id, bool create) {
    if (auto it = fingers_.find(id); it != fingers_.end()) return it->second;
    if (!create) return -1;
    int slot = 0;
    while (used_ids_.count(slot)) ++slot;
    used_ids_.insert(slot);
    fingers_[id] = slot;
    return slot;
}

void InputPump::update_keys() {
    // Opposite keys held together cancel to 0.
    tilt_.set_keys((held_[1] ? 1 : 0) - (held_[0] ? 1 : 0), (held_[3] ? 1 : 0) - (held_[2] ? 1 : 0));
}

void InputPump::handle(const SDL_Event& e, std::vector<InputEvent>& out) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            // Touch screens also report synthetic mouse events; their fingers arrive separately.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
            // The mouse is always touch 0, so a press is ignored while a finger holds that id; its
            // moves and release then give nothing either.
            if (mouse_down_ || used_ids_.count(0)) return;
            mouse_down_ = true;
            used_ids_.insert(0);
            out.push_back(touch_event(TouchPhase::began, 0, from_window(e.button.x, e.button.y)));
            return;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID || !mouse_down_) return;
            out.push_back(touch_event(TouchPhase::moved, 0, from_window(e.motion.x, e.motion.y)));
            return;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
            if (!mouse_down_) return;
            mouse_down_ = false;
            used_ids_.erase(0);
            out.push_back(touch_event(TouchPhase::ended, 0, from_window(e.button.x, e.button.y)));
            return;
        case SDL_FINGERDOWN: {
            // SDL can also report the mouse as a finger, which would make a second touch of one
            // click. Its motion and release need no such test, because an unregistered finger has
            // no slot.
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
            if (finger_slot(e.tfinger.fingerId, false) >= 0) return;
            const int id = finger_slot(e.tfinger.fingerId, true);
            out.push_back(touch_event(TouchPhase::began, id, from_normalised(e.tfinger.x, e.tfinger.y)));
            return;
        }
        case SDL_FINGERMOTION: {
            const int id = finger_slot(e.tfinger.fingerId, false);
            if (id < 0) return;
            out.push_back(touch_event(TouchPhase::moved, id, from_normalised(e.tfinger.x, e.tfinger.y)));
            return;
        }
        case SDL_FINGERUP: {
            const int id = finger_slot(e.tfinger.fingerId, false);
            if (id < 0) return;
            fingers_.erase(e.tfinger.fingerId);
            used_ids_.erase(id);
            out.push_back(touch_event(TouchPhase::ended, id, from_normalised(e.tfinger.x, e.tfinger.y)));
            return;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool pressed = e.type == SDL_KEYDOWN;
            const SDL_Keycode k = e.key.keysym.sym;
            if (is_back_key(k)) {
                // Key repeat is dropped, so holding a back key gives one press and one release.
                if (e.key.repeat) return;
                InputEvent ke;
                ke.type = InputEvent::Type::key;
                ke.key = kKeyBack;
                ke.pressed = pressed;
                out.push_back(ke);
                return;
            }
            if (const int t = tilt_key(k); t >= 0) {
                held_[t] = pressed;
                update_keys();
            }
            return;
        }
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            open_devices();
            return;
        default:
            return;
    }
}

void InputPump::open_devices() {
    // A detached pad is closed first, so the search below can pick up another one in the same
    // call.
    if (pad_ && !SDL_GameControllerGetAttached(pad_)) {
        SDL_GameControllerClose(pad_);
        pad_ = nullptr;
    }
    if (!pad_ && SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
        for (int i = 0; i < SDL_NumJoysticks() && !pad_; ++i) {
            if (SDL_IsGameController(i)) pad_ = SDL_GameControllerOpen(i);
        }
    }
    if (!sensor_ && SDL_WasInit(SDL_INIT_SENSOR)) {
        for (int i = 0; i < SDL_NumSensors() && !sensor_; ++i) {
            if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) sensor_ = SDL_SensorOpen(i);
        }
    }
}

void InputPump::close_devices() {
    if (pad_) SDL_GameControllerClose(pad_);
    if (sensor_) SDL_SensorClose(sensor_);
    // Cleared pointers make a second call harmless and let open_devices() open devices again.
    pad_ = nullptr;
    sensor_ = nullptr;
}

void InputPump::read_devices() {
    if (pad_) {
        auto axis = [&](SDL_GameControllerAxis a) {
            // The axis reaches -32768, slightly past -1 after the division, hence the clamp. A raw
            // 4000 gives about 0.12, inside the dead zone, and reads as 0.
            const double v = SDL_GameControllerGetAxis(pad_, a) / 32767.0;
            return std::fabs(v) < kStickDeadZone ? 0.0 : std::clamp(v, -1.0, 1.0);
        };
        // Stick up reads negative; tilting the top edge away is positive y.
        tilt_.set_stick(true, axis(SDL_CONTROLLER_AXIS_LEFTX), -axis(SDL_CONTROLLER_AXIS_LEFTY));
    } else {
        tilt_.set_stick(false, 0, 0);
    }
    if (sensor_) {
        float data[3] = {0, 0, 0};
        // When the read fails the mixer keeps the last good reading.
        if (SDL_SensorGetData(sensor_, data, 3) == 0) {
            tilt_.set_sensor(true, data[0] / SDL_STANDARD_GRAVITY, data[1] / SDL_STANDARD_GRAVITY,
                             data[2] / SDL_STANDARD_GRAVITY);
        }
    } else {
        tilt_.set_sensor(false, 0, 0, 0);
    }
}

void InputPump::tick(double dt, std::vector<InputEvent>& out) {
    // Devices are polled before the mixer advances, so a reading due now uses their current
    // values.
    read_devices();
    InputEvent e;
    e.type = InputEvent::Type::acceleration;
    if (tilt_.tick(dt, e.acceleration)) out.push_back(e);
}

}  // namespace engine
