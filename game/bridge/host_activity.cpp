#include "game/bridge/host_activity.h"
