#pragma once
// Solver of level 12: follows each wire from its top fuse down the wire's picture, as a finger
// traces it, to the socket where it ends, and drags the loose fuse that looks like that top fuse
// onto that socket.

#include <map>
#include <optional>

#include "engine/scene/sprite.h"
#include "game/autoplay/gestures.h"

namespace autoplay {

/// Follows the painted pixels of a wire picture from the screen point `from` (within a few
/// pixels of the wire) to its far end: the lowest painted point that can be reached without
/// leaving the paint. None when `from` is not on the wire.
std::optional<engine::Vec2> follow_wire(const engine::Sprite& wire, engine::Vec2 from);

class FuseSolver : public GestureSolver {
  public:
    explicit FuseSolver(int level);

  protected:
    void decide(engine::Scene& scene, LevelFrame& level, std::uint64_t step) override;

  private:
    /// Top fuse number -> screen centre of the socket its wire ends in; empty until the wires
    /// have been followed.
    std::map<int, engine::Vec2> targets_;
};

}  // namespace autoplay
