#pragma once
// The browser engine's process switches, set before the application object exists. Needs none
// of the browser engine's code: the player sets them at start and loads the engine itself only
// after its window is on the screen.

namespace ui::web {

// Call before the QApplication is made: process switches and shared GL contexts (the engine is
// started from a loaded module, which Qt allows only with shared contexts set up front).
void prepareWebEngine();

}  // namespace ui::web
