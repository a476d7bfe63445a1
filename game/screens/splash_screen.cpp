/*
 * Shows a still picture while two timers run, the first for the bridge's package name call, the
 * second for the ad plug-in and the change to the main screen.
 */
#include "game/screens/splash_screen.h"

#include "engine/director/director.h"
#include "engine/scene/sprite.h"
#include "game/bridge/comman_bridge.h"
#include "game/screens/main_screen.h"

engine::Ptr<engine::Scene> SplashScreen::createScene() { return engine::scene_with(create()); }

engine::Ptr<SplashScreen> SplashScreen::create() {
    auto layer = engine::make<SplashScreen>();
    return layer->init() ? layer : nullptr;
}

bool SplashScreen::init() {
    // The picture is stretched over the whole design area, whatever its own size.
    auto picture = engine::Sprite::create("Default1.png");
    const engine::Size design = engine::Director::instance().design_size();
    const engine::Size size = picture->content_size();
    // Guards the divisions against an empty picture. Width and height scale separately: 512 x 384
    // on a 1024 x 768 design gives 2 and 2, other shapes are distorted.
    if (size.width > 0 && size.height > 0) {
        picture->set_scale(design.width / size.width, design.height / size.height);
    }
    picture->set_position(512, 384);
    add_child(picture);

    schedule_once([this] { setPackageName(); }, 1.0f, "setPackageName");
    schedule_once([this] { gotoHome(); }, 2.5f, "gotoHome");
    return true;
}

void SplashScreen::setPackageName() { CommanBridge::getInstance()->setPackageName(); }

void SplashScreen::gotoHome() {
    CommanBridge* bridge = CommanBridge::getInstance();
    bridge->initQuorvel();
    bridge->loadQuorvel();
    // When no scene could be built, the splash simply stays up.
    if (auto scene = Main_Screen::createScene()) engine::Director::instance().replace_scene(scene);
}
