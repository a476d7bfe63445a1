/*
 * Keeps one host pointer, unowned and null until set.
 */
#include "game/bridge/host_activity.h"

namespace {
HostActivity* g_host = nullptr;
}  // namespace

void set_host_activity(HostActivity* host) { g_host = host; }
HostActivity* host_activity() { return g_host; }
