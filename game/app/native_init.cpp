// The game's side of the host's native initialisation: on Android the library's load entry calls
// it, on the desktop main() does.

#include "engine/base/log.h"
#include "engine/services/device.h"
#include "game/app/game_application.h"
#include "game/app/native_hook.h"
#include "game/bridge/comman_bridge.h"
#include "game/bridge/host_activity.h"

namespace {
// Deliberately never destroyed by a static destructor: the application shuts the audio engine
// down, which must not happen after the engine's own statics are gone.
GameApplication* g_application = nullptr;
}  // namespace

GameApplication* game_application() { return g_application; }

void set_game_application(std::unique_ptr<GameApplication> app) {
    GameApplication* old = g_application;
    g_application = app.release();
    delete old;
}

void release_game_application() { set_game_application(nullptr); }

void mindloft_native_init(HostActivity* host) {
    engine::log_line("main", "native init: creating the game application");
    set_host_activity(host);
    // A host that opens addresses itself gets them (past the parents' gate, as always).
    if (host != nullptr && host->opens_addresses()) {
        engine::set_url_opener([host](const std::string& url) { return host->openURL(url); });
    }
    set_game_application(std::make_unique<GameApplication>());
}

HostCallbacks* mindloft_host_callbacks() { return bridge_host_callbacks(); }
