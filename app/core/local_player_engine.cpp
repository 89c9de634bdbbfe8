/*
 * Forwards the play procedure's engine calls to the local player. It answers the output-device
 * question by asking the sound library for devices in turn.
 */
#include "app/core/local_player_engine.h"

#include "audio/engine/local_player.h"
#include "audio/soundlib/sound_library.h"

namespace core {

bool LocalPlayerEngine::hasOutputDevice() {
  soundlib::DeviceInfo info;
  // Devices are asked for from number 1 upward until the library reports no more. The first
  // enabled one answers yes, and an empty list answers no.
  for (int n = 1; library_.getDeviceInfo(n, &info); ++n)
    if (info.enabled) return true;
  return false;
}

int LocalPlayerEngine::open(PlayItem* item, bool load) { return player_.open(item, load); }
int LocalPlayerEngine::start() { return player_.Start(); }
void LocalPlayerEngine::stop() { player_.Stop(); }

}  // namespace core
