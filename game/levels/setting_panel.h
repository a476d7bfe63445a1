#pragma once
// The settings button every level carries at its top left. Tapping it fans out three more
// buttons: level select, music and sound switch, and sharing a screenshot of the level. The panel
// also owns the back key inside levels (back to the level select).

#include <string>

#include "engine/input/events.h"
#include "engine/scene/menu.h"
#include "engine/scene/node.h"

class SettingPanel : public engine::Layer {
public:
    /// Tags of the four buttons.
    static constexpr int kSettingsTag = 101;
    static constexpr int kLevelSelectTag = 102;
    static constexpr int kSoundTag = 103;
    static constexpr int kShareTag = 104;
    /// Global z-order of the menu: above every other node of the scene.
    static constexpr float kMenuGlobalZ = 100;
    /// Name of the screenshot file handed to the share sheet.
    static constexpr const char* kScreenshotFile = "Saved_Image.png";

    /// The closed panel (only the settings button shows). The level adds and places it.
    static engine::Ptr<SettingPanel> create();

    /// Handler of all four buttons.
    void settingAction(engine::MenuItem* sender);
    /// A 0.3 s squash of a button back to the design scale.
    void jellyEffect(engine::Node* button);
    /// Scheduled under "enablePanel": the fan buttons take taps again.
    void enablePanel();
    /// Scheduled: opens the level select with a fade.
    void navigationLevel();
    /// Completion of the screenshot: the share sheet on success; the panel shows again either way.
    void afterCaptured(bool succeeded, const std::string& path);
    /// Scheduled 1.0 s after building: the back key is handled from then on.
    void enableKeypad();
    void onKeyReleased(int key);

    /// The button with tag 101 … 104 (null for other tags).
    engine::MenuItemImage* button(int tag) const;
    engine::Menu* menu() const { return menu_.get(); }
    /// 1 while the three extra buttons are fanned out.
    int is_open() const { return open_; }
    bool keypad_enabled() const { return keyboard_ && keyboard_->is_enabled(); }

private:
    bool init();
    // Enabled state of buttons 102 … 104 (101 always stays enabled).
    void set_fan_enabled(bool enabled);

    engine::Ptr<engine::KeyboardListener> keyboard_;
    engine::Ptr<engine::Menu> menu_;
    engine::Ptr<engine::MenuItemImage> buttons_[4];
    int open_ = 0;
};
