#pragma once
// Small on-screen pieces the desktop host lays over the running scene: a dimmed confirmation with
// two buttons, and a short message that fades away.

#include <functional>
#include <string>

#include "engine/scene/label.h"
#include "engine/scene/menu.h"
#include "engine/scene/node.h"

namespace desktop {

/// Draws above every scene node (the settings panel's menu uses 100).
inline constexpr float kOverlayGlobalZ = 1000.0f;

/// A question with a picture button for "No" (go on playing) and one for "Yes" on the game's
/// panel over a dimmed scene; swallows every touch and key while it is up, and the back key
/// answers No.
class Confirmation : public engine::Layer {
public:
    /// `on_answer` gets true for Yes; the confirmation removes itself first.
    static engine::Ptr<Confirmation> create(const std::string& question,
                                            std::function<void(bool yes)> on_answer);

    engine::MenuItem* yesButton() const { return yes_.get(); }
    engine::MenuItem* noButton() const { return no_.get(); }

    void draw(engine::Renderer& renderer, const engine::AffineTransform& world,
              std::uint8_t opacity) override;

private:
    void answer(bool yes);

    engine::Ptr<engine::MenuItem> yes_, no_;
    std::function<void(bool)> on_answer_;
};

/// Shows `text` at the bottom of the running scene for a few seconds (nothing without a scene).
/// Returns the label, which removes itself when it has faded.
engine::Label* show_message(const std::string& text);

/// Node name of the message label.
inline constexpr const char* kMessageName = "DesktopMessage";

}  // namespace desktop
