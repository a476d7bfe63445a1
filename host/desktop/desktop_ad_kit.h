#pragma once
// The desktop has no ad networks: a kit whose placements are never available.

#include "game/bridge/ad_kit.h"

namespace desktop {

class DesktopAdKit final : public AdMobKit {
public:
    void initialise() override {}
    /// Kept, but never called: no ad ever loads.
    void setListener(AdMobListener* listener) override { listener_ = listener; }
    void cache(const std::string&) override {}
    bool isAvailable(const std::string&) override { return false; }
    void show(const std::string&) override {}
    void hide(const std::string&) override {}
    int bannerHeight(const std::string&) override { return 0; }

private:
    AdMobListener* listener_ = nullptr;
};

}  // namespace desktop
