// The catalogue module: Qt WebEngine and the catalogue views, loaded by the program once its
// window is on the screen. Everything else it uses (the log, the settings, the core, the
// window) is the program's own: the module resolves those symbols from the executable and
// carries no copy of them.
#include <cstring>
#include <exception>

#include "app/player/catalogue_module_entry.h"
#include "app/player/catalogue_view.h"
#include "vexil/log.h"

extern "C" __attribute__((visibility("default"))) bool zemyo_catalogue_attach(player::PlayerSlots* seams,
                                                                              const char* version,
                                                                              std::size_t slotsSize) {
  if (!seams || !version || std::strcmp(version, ZEMYO_VERSION) != 0 ||
      slotsSize != sizeof(player::PlayerSlots)) {
    vexil::log("zemyo_catalogue_attach: the module %s belongs to another build of the player", ZEMYO_VERSION);
    return false;
  }
  try {
    player::attachCatalogueView(*seams);
    return true;
  } catch (const std::exception& e) {
    vexil::log("zemyo_catalogue_attach: %s", e.what());
  } catch (...) {
    vexil::log("zemyo_catalogue_attach: failed");
  }
  return false;
}
