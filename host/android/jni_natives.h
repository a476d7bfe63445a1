#pragma once
// The host activity's native callbacks, registered on its class and forwarded to one sink.

#include <jni.h>

#include "game/bridge/host_activity.h"

/// Registers the eleven static natives (resetviewscale, resetviewscale1, initscale, initscale1,
/// initScaleVal, initStartApp, rewardAdSuccessCallback, rewardAdFailedCallback, volumeOff,
/// volumeOn, saveShareCallback) on the class at `class_path` (JNI form) and makes `sink` their
/// receiver. False, with no exception left pending and the receiver unchanged, when the class or
/// one of its native declarations is missing. Registering several classes shares the one sink.
bool register_host_natives(JNIEnv* env, const char* class_path, HostCallbacks* sink);

/// Swaps the receiver of the natives; null drops calls (string results are then ""). A call that
/// is already running keeps the sink it started with, so a sink must outlive the calls it gets.
void set_host_callbacks(HostCallbacks* sink);

/// The current receiver of the natives (null when none).
HostCallbacks* host_callbacks();
