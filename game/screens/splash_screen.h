#pragma once
// The first scene: the splash picture; hands the host identifiers to the bridge after 1 s, starts
// the ad plug-in and switches to the main screen after 2.5 s.

#include "engine/scene/node.h"

class SplashScreen : public engine::Layer {
public:
    /// A scene holding the splash layer.
    static engine::Ptr<engine::Scene> createScene();
    static engine::Ptr<SplashScreen> create();

    /// Scheduled 1.0 s after building: the bridge's setPackageName.
    void setPackageName();
    /// Scheduled 2.5 s after building: the ad plug-in, then the main screen at once.
    void gotoHome();

private:
    bool init();
};
