/*
 * Holds the one ad kit pointer that all callers share.
 */
#include "game/bridge/ad_kit.h"

namespace {
AdMobKit* g_ad_kit = nullptr;
}  // namespace

void set_ad_kit(AdMobKit* kit) { g_ad_kit = kit; }
AdMobKit* ad_kit() { return g_ad_kit; }
