#pragma once
// The frame every level scene is built in: settings panel, effects object, spoken instruction,
// two-minute countdown, praise and unlock on success, the result popup and the way out (Home,
// Next, Replay). A level class derives from LevelFrame and only adds its puzzle through the
// hooks below; what varies by level as plain data comes from the level table. How to add a
// level: game/levels/README.md.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions/action.h"
#include "engine/input/events.h"
#include "engine/scene/label.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"
#include "engine/services/audio.h"
#include "game/state/level_table.h"

class helper_class;
class SettingPanel;

class LevelFrame : public engine::Layer {
  public:
    /// Tag and z-order of the result popup layer.
    static constexpr int kPopupTag = 4567;
    static constexpr int kPopupZ = 100001;
    /// z-order of the settings panel.
    static constexpr int kSettingPanelZ = 10000001;
    /// Opacity that marks a sprite (solved level on the backdrop, Home pressed, level markers);
    /// it looks the same as 255.
    static constexpr std::uint8_t kMarked = 254;
    /// The layer's horizontal squeeze and the widening of the full-width strips inside it.
    static constexpr float kSqueeze = 0.85f;
    static constexpr float kStripWidening = 1.25f;
    /// After this many attempts lost in a row, the next one opens with the first-move hint.
    static constexpr int kHintAfterFailures = 2;
    /// The hint's voice, played once the instruction has ended.
    static constexpr const char* kHintVoice = "Hint_first_move.mp3";
    /// How far the hint hand's fingertip rises off a spot it taps.
    static constexpr float kHintBob = 18.0f;
    /// Where the time frame sits unless a level moves it.
    static constexpr engine::Vec2 kTimeFramePosition{512, 746};

    /// A spot far off the screen where a node waits unseen and untouchable: 9000 plus a random
    /// 0 … 999 on each axis (x drawn first), so two nodes sent away do not share it.
    static engine::Vec2 off_screen_spot();

    /// Wraps a level layer in a scene after running its set-up; null when the set-up fails.
    /// `Level` derives from LevelFrame; `args` go to its constructor.
    template <class Level, class... Args>
    static engine::Ptr<engine::Scene> create_scene(Args&&... args) {
        auto layer = engine::make<Level>(std::forward<Args>(args)...);
        if (!static_cast<LevelFrame*>(layer.get())->init_level()) return nullptr;
        return engine::scene_with(layer);
    }

    // --- The frame's operations ---------------------------------------------------------------
    /// Switches the touch listener on (scheduled under "set_touch_on").
    virtual void set_touch_on();
    void set_touch_off();
    /// Schedules set_touch_on after `delay` s; an earlier pending one is cancelled first.
    void schedule_touch_on(float delay);
    /// Plays the level's spoken instruction once; starts the per-frame update in the levels
    /// whose update waits for it.
    virtual void start_vocal();
    /// Builds the countdown label at 2:00 inside the time frame, schedules Time_method every
    /// second from 2 s (120 ticks) and the time-out check_final.
    void create_time_layer();
    /// One countdown tick: 2:00 -> 1:59 -> … -> 0:00.
    void Time_method();
    /// Opens the result popup with the attempt's result: the result decided by the success path
    /// or an early failure, else (the time-out) the success test as it stands now, which then
    /// decides it. Opens at most one popup per attempt; a later call does nothing.
    void check_final();
    /// Leaves the level: Home to the main screen, after a success Next, else Replay.
    void navigate();
    /// The level the popup's Next opens (its own number again after a loss; 0: the level select).
    int next_target() const;
    /// Seeds the 48-bit generator (clock in seconds, or the pinned seed), makes 1 … n, shuffles
    /// it twice and appends it to `order`.
    void Rendom_generated(std::vector<int>& order, int n);
    /// The next value of the 48-bit generator modulo n (n > 0).
    int myrandom(int n);

    // --- State (for tests, the autoplay and the level classes) --------------------------------
    int level_number() const { return info_->number; }
    /// True when this attempt opened with the first-move hint (the hand may have gone since).
    bool hint_given() const { return hint_given_; }
    const LevelInfo& info() const { return *info_; }
    bool touch_enabled() const { return touch_ && touch_->is_enabled(); }
    /// The attempt's result once it is decided (solved, failed early or timed out); none while
    /// the puzzle is still being played. A decided result stands.
    std::optional<bool> result() const { return result_; }
    int minutes() const { return minutes_; }
    int seconds() const { return seconds_; }
    engine::Sprite* time_frame() const { return time_frame_.get(); }
    engine::Label* time_label() const { return time_label_.get(); }
    helper_class* effects() const { return effects_; }
    SettingPanel* setting_panel() const { return panel_; }
    /// The popup layer while the result popup is up, else null.
    engine::Layer* popup() const;
    engine::Sprite* result_backdrop() const { return backdrop_.get(); }
    engine::Sprite* result_banner() const { return banner_.get(); }
    /// Null in the one-button popup.
    engine::Sprite* home_button() const { return home_.get(); }
    /// Next after a success, Replay after a failure; the single button of the one-button popup.
    engine::Sprite* next_button() const { return next_.get(); }
    /// The common backdrop's pieces (null in levels without it).
    engine::Sprite* common_background() const { return common_bg_.get(); }
    engine::Sprite* common_tree() const { return common_tree_.get(); }
    engine::Sprite* ground_strip() const { return ground_strip_.get(); }
    engine::Sprite* common_sun() const { return common_sun_.get(); }

  protected:
    /// The frame of level `level` (1 … 20); the level's row of the table must exist.
    explicit LevelFrame(int level);

    /// The scene set-up, steps 1 to 10 in order. False when the level cannot be built.
    bool init_level();

    // --- Hooks a level overrides --------------------------------------------------------------
    /// Step 5: the puzzle. Called after the common backdrop and the time frame are in (levels
    /// with the backdrop); a level without it adds its own background and calls add_time_frame
    /// where it belongs in its drawing order. False fails the set-up.
    virtual bool build_puzzle() = 0;
    /// Step 6: the sprite that runs the start lock and its length (0: no lock).
    virtual engine::Node* start_lock_sprite() const { return common_bg_.get(); }
    virtual float start_lock_seconds() const { return 0; }
    /// Step 8: the layer's x scale 0.85 and the two strips' x scale 1.25.
    virtual void squeeze();
    /// Where the time frame goes.
    virtual engine::Vec2 time_frame_position() const { return kTimeFramePosition; }
    /// The success test of check_final. By default: the level's counter equals the table's
    /// success count; levels with their own marker override it.
    virtual bool is_solved() const;
    /// The counter the default success test reads.
    virtual int success_counter() const { return 0; }
    /// The first move of the puzzle as it was just built, in the level layer's coordinates (as
    /// its sprites' positions): a tap `at`, or a drag from `at` to `to`.
    struct FirstMove {
        engine::Vec2 at;
        std::optional<engine::Vec2> to;
    };
    /// What the hint hand shows. None: this level gives no hint.
    virtual std::optional<FirstMove> first_move() const { return std::nullopt; }
    /// What the hint voice says: by default to put a finger where the hand is.
    virtual const char* hint_voice() const { return kHintVoice; }
    /// Puts the hint hand away (the frame does at the first puzzle touch; a level whose puzzle
    /// is not played by touch, or whose hand stays over a wrong try, does when its first move
    /// has been made).
    void hide_hint();
    /// False: a touch that does not make the first move leaves the hand where it is, and the
    /// level puts it away itself.
    virtual bool first_touch_hides_hint() const { return true; }
    /// The puzzle's own touch handling. The frame's touch gate calls these only while no popup is
    /// up, the result is not decided yet and the start lock (where the level checks it) is over;
    /// a touch whose start was held back sends no moves or end either.
    virtual void puzzle_touches_began(const std::vector<engine::Touch*>&) {}
    virtual void puzzle_touches_moved(const std::vector<engine::Touch*>&) {}
    virtual void puzzle_touches_ended(const std::vector<engine::Touch*>&) {}
    /// True: the gate ignores puzzle touches while the start-lock sprite runs any action.
    virtual bool checks_start_lock() const { return false; }
    /// True: the start lock is checked before the popup, so the popup's buttons wait for the
    /// lock sprite's actions too (levels whose praise runs on that sprite).
    virtual bool start_lock_holds_popup() const { return false; }

    // --- Helpers for the level classes --------------------------------------------------------
    /// "Common_bg.png", "Common_tree.png", "Common_bg_2.png", "Common_sun.png" in that order.
    void add_common_backdrop();
    /// Adds "Common_time_frame.png" at time_frame_position() (design scaled).
    engine::Sprite* add_time_frame();
    /// True while the start-lock sprite runs any action.
    bool start_locked() const;
    /// The first touch of an event in the level layer's coordinates.
    engine::Vec2 first_touch_in_layer(const std::vector<engine::Touch*>& touches) const;
    /// `format` with its one %d replaced by n ("Phase_2_animal_%d.png", 3).
    static std::string numbered(const char* format, int n);
    /// A sprite of `picture` at `at` (not yet added).
    static engine::Ptr<engine::Sprite> placed(const std::string& picture, engine::Vec2 at);
    /// A 0.25 s pause, then a 0.5 s fade out: how a found or finished piece leaves.
    static engine::Ptr<engine::Sequence> fade_away();

    /// Timing of the success path, which differs per level.
    struct SuccessTiming {
        float touch_on_delay;                 // touch comes back on after this
        float popup_delay;                    // check_final after this
        float praise_delay;                   // silence before the praise voice
        engine::Node* praise_node = nullptr;  // runs the praise; null: the level layer
    };
    /// The success path: countdown and time-out cancelled, touch off until touch_on_delay,
    /// check_final after popup_delay, praise "Appri_vocal_1…5.mp3" (2 s) after praise_delay,
    /// the next level's key stored as 1 and flushed. Decides the attempt as solved; does
    /// nothing once the result is decided (after the time-out, say).
    void level_solved(const SuccessTiming& timing);
    /// An early failure (the puzzle cannot be finished any more): decides the attempt as failed
    /// and opens the popup after `popup_delay` s in place of the time-out. Nothing once decided.
    void level_failed(float popup_delay);
    /// Stops the countdown where it stands; the time-out keeps its time.
    void stop_countdown();
    /// A kind "try again": `node` stops its actions and, after `delay` s, plays one of
    /// "Appri_Wrong_vocal_1…2.mp3" (drawn now) for `length` s. Nothing without a node.
    void try_again_voice(engine::Node* node, float delay, float length);

  private:
    void create_setting_panel();
    void touches_began(const std::vector<engine::Touch*>& touches);
    void touches_moved(const std::vector<engine::Touch*>& touches);
    void touches_ended(const std::vector<engine::Touch*>& touches);
    /// The touches of an event the puzzle may see now (moves and ends only of touches whose
    /// start it saw).
    std::vector<engine::Touch*> puzzle_share(const std::vector<engine::Touch*>& touches,
                                             bool began);
    bool puzzle_shut() const;
    void popup_touch_began(engine::Vec2 layer_point);
    void create_touch_listener();
    void create_effects();
    void build_popup();
    void store_help_pointer(helper_class* effects);
    /// Shows the hand at first_move() and queues the hint voice behind the instruction.
    void give_hint();

    const LevelInfo* info_;
    std::optional<bool> result_;
    bool hint_given_ = false;
    engine::EffectId instruction_id_ = 0;
    std::vector<int> held_touches_;
    std::uint64_t started_at_step_ = 0;  // when the puzzle was built, for the best time  // ids whose start the gate kept from the puzzle
    engine::Ptr<engine::TouchAllAtOnceListener> touch_;
    helper_class* effects_ = nullptr;
    SettingPanel* panel_ = nullptr;
    int minutes_ = 2;
    int seconds_ = 0;
    std::string minutes_text_, seconds_text_, time_text_;
    engine::Ptr<engine::Sprite> time_frame_;
    engine::Ptr<engine::Label> time_label_;
    engine::Ptr<engine::Layer> popup_;
    engine::Ptr<engine::Sprite> backdrop_, banner_, home_, next_;
    engine::Ptr<engine::Sprite> common_bg_, common_tree_, ground_strip_, common_sun_;
};
