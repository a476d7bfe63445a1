#pragma once
// Design scaling: positions are design units of the 1024 x 768 area, multiplied by two factors
// derived from screenSize (both 1.0 once the launch handler has set it to 1024 x 768).

#include "game/state/globals.h"

/// Horizontal design factor: W / (W < H ? 768 : 1024) for screenSize = (W, H).
inline float design_factor_x() {
    return screenSize.width / (screenSize.width < screenSize.height ? 768.0f : 1024.0f);
}
/// Vertical design factor: H / (W < H ? 1024 : 768).
inline float design_factor_y() {
    return screenSize.height / (screenSize.width < screenSize.height ? 1024.0f : 768.0f);
}
/// Uniform design scale: the mean of the two factors.
inline float design_scale() { return (design_factor_x() + design_factor_y()) / 2.0f; }
/// A design-unit point scaled by the two factors.
inline engine::Vec2 design_point(float x, float y) {
    return {x * design_factor_x(), y * design_factor_y()};
}
