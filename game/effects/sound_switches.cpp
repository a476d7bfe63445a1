/*
 * Turns a switch value into a flag, then stores it and sets the matching volume from that same
 * flag.
 */
#include "game/effects/sound_switches.h"

#include "engine/services/audio.h"
#include "engine/services/settings_store.h"
#include "game/state/globals.h"
#include "game/state/settings_keys.h"

namespace {

void store_bool(const char* key, bool value) {
    auto& store = engine::SettingsStore::instance();
    store.set_bool(key, value);
    // Flushed on each change, so the choice does not wait for a later save.
    store.flush();
}

}  // namespace

void SoundSwitches::setMusicStatus(float on) {
    // Any value other than 0 counts as on, negative ones too.
    isMusicOn = on != 0;
    store_bool(settings_keys::kIsMusicOn, isMusicOn);
    engine::audio().set_background_music_volume(isMusicOn ? 0.5f : 0.0f);
}

void SoundSwitches::setSoundStatus(float on) {
    isSoundOn = on != 0;
    store_bool(settings_keys::kIsSoundOn, isSoundOn);
    engine::audio().set_effects_volume(isSoundOn ? 1.0f : 0.0f);
}
