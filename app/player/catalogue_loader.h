#pragma once
// The catalogue area as the program fills it: Qt WebEngine and the catalogue views live in a
// module of their own (zemyo-catalogue.so), so that starting the program maps none of the
// browser engine's libraries. The window lays itself out with a plain surface in the catalogue
// slot; after that surface's first paint the module is loaded (on the GUI thread) and its area
// takes the surface's place. Script calls, the home page and the error page asked for before
// then wait, in order, and go to the area once it exists.
//
// Without the module (a broken install) the player works on: one log line, and the slot says in
// plain words that the service's pages cannot be shown.
#include <string>

#include "app/player/player_dialogs.h"

namespace player {

// The module's file name, beside the program or in the helper folder (platform/helper_programs.h).
inline constexpr const char* kCatalogueModuleName = "zemyo-catalogue.so";
// An absolute path in this variable names the module instead (tests, packagers' checks).
inline constexpr const char* kCatalogueModuleVariable = "ZEMYO_CATALOGUE_MODULE";

// Where the module is looked for by a program running from `programDir` (with trailing '/').
std::string catalogueModulePath(const std::string& programDir);

// Fills the catalogue slots of `seams` (makeWebView, callScript, goHome, showNetErrorPage,
// closeWebPopup) with the surface that loads the module at `modulePath`.
void attachCatalogueModule(PlayerSlots& seams, const std::string& modulePath);

}  // namespace player
