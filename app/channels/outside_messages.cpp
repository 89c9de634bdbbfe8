/*
 * Filters which message numbers each window's endpoint lets in from other processes.
 */
#include "app/channels/outside_messages.h"

#include "app/channels/panel_channel.h"
#include "app/startup/single_instance.h"
#include "platform/messages.h"

namespace outside {

bool playerAccepts(std::uint32_t msg, std::uintptr_t copyDataKind) {
  // A copy-data message passes only with the open-file kind, whatever else it carries.
  if (msg == platform::WM_COPYDATA) return copyDataKind == COPYDATA_OPEN_FILE;
  return msg == UM_ACTIVATE_PLAYER || msg == WM_COMMAND ||
         (msg >= panel::UM_BAND_CREATED && msg <= panel::UM_BAND_MUTE);
}

// The second argument is ignored here; only the message number decides.
bool panelAccepts(std::uint32_t msg, std::uintptr_t) {
  switch (msg) {
    case panel::UM_PLAYER_MUTE:
    case panel::UM_PLAYER_VOLUME:
    case panel::UM_PLAYER_PLAYING:
    case panel::WM_CLOSE:
    case panel::WM_LBUTTONDOWN:
    case panel::WM_LBUTTONUP:
      return true;
    default:
      return false;
  }
}

}  // namespace outside
