#pragma once
// Levels 2, 5 and 19: memory pairs. Twenty-four cards lie face down in a 6 x 4 grid, each under a
// box. A tap opens a box; after the second box of a turn the two animals are compared: a pair
// stays open with stars, a mismatch closes both boxes again while a "wrong" voice plays. All
// twelve pairs open wins. The three levels differ only by the row of data below.

#include <array>
#include <vector>

#include "game/levels/level_frame.h"

/// What tells the three memory levels apart.
struct MemoryLevelData {
    int level;
    /// Different animals among the 24 cards: card n shows animal ((n - 1) mod animals) + 1.
    int animals;
    const char* card_format;  // card picture, %d = its animal
    /// Level 2 answers the popup's buttons before it checks the start lock; levels 5 and 19
    /// check the lock first, so their buttons wait for the praise to end.
    bool popup_before_lock;
    /// Level 19 scales its layer, background and ground strip evenly instead of squeezing.
    bool uniform_scaling;
};

class level_2 : public LevelFrame {
  public:
    static constexpr int kCards = 24;
    static constexpr int kPairs = 12;
    static constexpr std::uint8_t kClosed = 255;
    /// An open card: the first of the current turn or one of a found pair.
    static constexpr std::uint8_t kOpen = kMarked;
    static constexpr float kStartLock = 3.0f;
    /// Touch stays off this long after each opened card.
    static constexpr float kTapPause = 0.3f;
    /// A box shrinks away (and grows back) in this time.
    static constexpr float kCoverMove = 0.25f;
    /// A mismatched pair stays open this long before its boxes close.
    static constexpr float kMismatchShow = 0.5f;
    static constexpr float kBurstDelay = 0.25f;
    static constexpr float kWrongVoiceDelay = 0.25f;
    static constexpr float kWrongVoiceLength = 2.0f;
    /// The win: touch off, and the popup, for this long; the praise voice after kPraiseDelay.
    static constexpr float kWinPause = 2.0f;
    static constexpr float kPraiseDelay = 1.0f;
    static constexpr float kFullBurstDelay = 2.0f;
    /// Where the 24 places are (row by row from the top left) and the board frame.
    static const std::array<engine::Vec2, kCards> kPlaces;
    static constexpr engine::Vec2 kBoardAt{512, 324};
    static constexpr float kBoardScaleY = 1.1f;
    static constexpr int kCardZ = 5;

    level_2();

    /// The animal of card n (1 … 24) in this level.
    int animal_of(int n) const { return (n - 1) % data_.animals + 1; }
    /// Card n and the box over it.
    engine::Sprite* card(int n) const { return cards_.at(static_cast<std::size_t>(n - 1)).get(); }
    engine::Sprite* cover(int n) const { return covers_.at(static_cast<std::size_t>(n - 1)).get(); }
    engine::Sprite* board() const { return board_.get(); }
    /// Card n stands on place order()[n - 1].
    const std::vector<int>& order() const { return order_; }
    /// 1: no card of the turn open yet; 2: one open.
    int selection_counter() const { return selection_counter_; }
    int first_selected() const { return first_selected_; }
    int second_selected() const { return second_selected_; }
    int matched_pairs() const { return matched_pairs_; }
    const MemoryLevelData& data() const { return data_; }

  protected:
    explicit level_2(const MemoryLevelData& data);

    bool build_puzzle() override;
    float start_lock_seconds() const override { return kStartLock; }
    void squeeze() override;
    int success_counter() const override { return matched_pairs_; }
    /// The box at the top left, where a child starts.
    std::optional<FirstMove> first_move() const override;
    bool checks_start_lock() const override { return true; }
    bool start_lock_holds_popup() const override { return !data_.popup_before_lock; }
    void puzzle_touches_began(const std::vector<engine::Touch*>& touches) override;

  private:
    void open_card(int n);
    void judge_turn(int second);
    void won();

    const MemoryLevelData& data_;
    std::vector<int> order_;
    int selection_counter_ = 1;
    int first_selected_ = 0;
    int second_selected_ = 0;
    int matched_pairs_ = 0;
    std::array<engine::Ptr<engine::Sprite>, kCards> cards_, covers_;
    engine::Ptr<engine::Sprite> board_;
};

class level_5 : public level_2 {
  public:
    level_5();
};

class level_19 : public level_2 {
  public:
    level_19();
};

