#pragma once
// The parents' gate: a small task a grown-up finds trivial and a young child cannot do alone,
// laid over the running scene before anything leaves the game (an address, a share) or a
// grown-ups' screen opens. The voice asks the child to fetch a grown-up. The task is picked at
// random each time: a sum written in words to type as a number, or holding two
// dots at once for three seconds. The sum's answer has two digits, typed on ten number keys, so
// that a child tapping at random gets through about once in a hundred tries (three numbers to
// pick from would let one guess in three through). A wrong key, the close button or the back key
// closes the gate with nothing done.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/input/events.h"
#include "engine/scene/label.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"
#include "engine/services/device.h"

class ParentalGate : public engine::Layer {
public:
    enum class Task { sum, hold_dots };
    /// Runs with the pass while the gate is closing; the pass is good for that call only.
    using OnPass = std::function<void(const engine::GatePass&)>;

    /// Node name of the gate in the running scene.
    static constexpr const char* kName = "ParentalGate";
    /// Draws and takes touches above every scene node (the settings panel's menu uses 100).
    static constexpr float kGlobalZ = 500.0f;
    /// Spoken when the gate opens, for children who cannot read yet.
    static constexpr const char* kAskGrownUpVoice = "Gate_ask_grownup.mp3";
    /// The sum's two numbers lie in this range (written as words); their sum is 11 or more.
    static constexpr int kSmallest = 2, kLargest = 9;
    /// How long both dots must be held together.
    static constexpr float kHoldSeconds = 3.0f;
    static constexpr int kKeys = 10;

    /// Lays a new gate over the running scene for the button `asked_by` ("more apps"; named in
    /// the log with how the gate ended). `on_pass` runs once a grown-up solved the task,
    /// `on_closed` when the gate closed without (either may be empty). Null when no scene runs
    /// or a gate is up already (the one up stays and answers).
    static ParentalGate* open(const char* asked_by, OnPass on_pass,
                              std::function<void()> on_closed = {});
    /// The gate over the running scene, else null.
    static ParentalGate* current();

    Task task() const { return task_; }
    /// The written task ("What is seven plus five?").
    const std::string& question() const { return question_; }
    /// The sum task's right number (11 to 18), the number key of digit d (0 to 9) and the digits
    /// typed so far.
    int answer() const { return answer_; }
    engine::Sprite* key(int digit) const { return keys_[static_cast<std::size_t>(digit)].get(); }
    const std::string& typed() const { return typed_; }
    /// The hold task's two dots.
    engine::Sprite* dot(int i) const { return dots_[static_cast<std::size_t>(i)].get(); }
    /// Seconds both dots have been held together so far.
    float held_seconds() const { return held_; }
    engine::Sprite* close_button() const { return close_.get(); }
    /// Swaps the task for the other kind (a mouse cannot hold two dots).
    engine::Sprite* swap_button() const { return swap_.get(); }

    void update(float dt) override;
    void draw(engine::Renderer& renderer, const engine::AffineTransform& world,
              std::uint8_t opacity) override;

private:
    bool init(const char* asked_by, OnPass on_pass, std::function<void()> on_closed);
    void build_task(Task task);
    void build_sum();
    void build_hold();
    bool touch_began(engine::Touch* touch);
    void touch_moved(engine::Touch* touch);
    void touch_ended(engine::Touch* touch);
    int dot_under(engine::Vec2 point) const;
    void pass();
    void close();

    Task task_ = Task::sum;
    std::string question_;
    int answer_ = 0;
    std::string typed_;
    std::array<engine::Ptr<engine::Sprite>, kKeys> keys_;
    engine::Ptr<engine::Label> shown_;  // the typed digits
    std::array<engine::Ptr<engine::Sprite>, 2> dots_;
    engine::Ptr<engine::Sprite> bar_;
    engine::Ptr<engine::Sprite> close_, swap_;
    engine::Ptr<engine::Node> task_node_;  // what the task adds, replaced by a swap
    engine::Ptr<engine::Node> panel_;
    std::map<int, int> holding_;  // touch id -> dot it holds
    float held_ = 0;
    bool finished_ = false;
    std::string asked_by_;
    OnPass on_pass_;
    std::function<void()> on_closed_;
};
