#pragma once
// The catalogue web view in the player window: fills the window's web slots (the view in the
// catalogue area, the page's script calls, the home page, the error page, the pop-up) with the
// real Qt WebEngine view. The window itself is the view's owner (it implements
// ui::web::WebViewOwner).
//
// The program gets these from the catalogue module (catalogue_module.cpp, loaded by
// catalogue_loader.h after the window's first paint); tests link them directly.
// ui::web::prepareWebEngine() must have run before the QApplication was made.
#include "app/player/player_dialogs.h"

namespace player {

void attachCatalogueView(PlayerSlots& seams);

}  // namespace player
