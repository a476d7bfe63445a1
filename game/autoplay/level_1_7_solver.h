#pragma once
// Solver of the silhouette search (levels 1 and 7): reads which silhouette the frame shows, finds
// the object with that number among the pictures still to be found and taps its centre; after a
// find it waits until the silhouette has moved on (touch is off meanwhile) before the next tap.

#include <string>

#include "game/autoplay/gestures.h"

namespace autoplay {

class SearchSolver : public GestureSolver {
  public:
    /// `level` is 1 or 7.
    explicit SearchSolver(int level);

    /// Steps a tap may go unanswered (e.g. during the scene's fade-in) before it is repeated.
    static constexpr std::uint64_t kRetrySteps = 30;

  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;

  private:
    std::string shadow_prefix_, object_prefix_;
    int tapped_ = 0;                 // object number of the last tap, 0 before the first
    std::string tapped_silhouette_;  // the silhouette shown when it was tapped
    std::uint64_t tapped_step_ = 0;
};

}  // namespace autoplay
