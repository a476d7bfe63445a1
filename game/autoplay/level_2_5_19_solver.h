#pragma once
// Solver of the memory pairs (levels 2, 5 and 19), playing as a child with a good memory: it
// learns an animal only by opening its box and looking, remembers where each animal was seen,
// opens a pair it knows of when it has one, and otherwise tries a box it has not looked under
// yet (and, when that shows an animal it has seen before, goes for that one next).

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/autoplay/gestures.h"

namespace engine {
class Sprite;
}

namespace autoplay {

class MemorySolver : public GestureSolver {
  public:
    explicit MemorySolver(int level);

    /// Steps after a tap before looking: the box has shrunk away (0.25 s) and touch is back
    /// (0.3 s after the tap).
    static constexpr int kLookSteps = 20;
    /// Steps a tap may go unanswered (start lock, the scene's fade-in) before it is repeated.
    static constexpr std::uint64_t kRetrySteps = 30;

  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;

  private:
    /// A place of the grid, by where its card lies in the level layer.
    using Place = std::pair<int, int>;
    struct Slot {
        Place place;
        engine::Sprite* card;
        engine::Sprite* cover;
    };
    /// The cards under their boxes in reading order (top row first, left to right).
    static std::vector<Slot> read_board(LevelFrame& level);
    /// What shows once the box over `place` has gone.
    void looked(Place place, const std::string& picture);
    /// Which cards lie open now (found pairs, the open first card of a turn).
    void read_open_cards(const std::vector<Slot>& board);
    /// The next place to open, or none.
    std::optional<Place> choose(const std::vector<Slot>& board) const;

    std::map<Place, std::string> seen_;  // picture seen at a place
    std::set<Place> found_;              // places of the pairs found
    std::optional<Place> turn_first_;    // open first card of the turn under way
    std::optional<Place> tapped_;        // tapped, not looked at yet
    std::uint64_t tapped_step_ = 0;
};

}  // namespace autoplay
