#pragma once
// What the game gives the hosts that start it: the Android library's load entry (JNI_OnLoad) and
// the desktop program. Hosts include the game; the game never includes a host.

#include "game/bridge/host_activity.h"

/// The game's native initialisation, called once when the library is loaded, before any native
/// callback can arrive. `host` reaches the host activity and stays valid until the process ends.
void mindloft_native_init(HostActivity* host);

/// The receiver of the host activity's native callbacks; it must live until the process ends.
/// Asked for right after mindloft_native_init.
HostCallbacks* mindloft_host_callbacks();
