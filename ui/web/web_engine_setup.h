#pragma once
// The browser engine as the player runs it: one renderer process for every page, no separate GPU
// process on a machine without a GPU, the sandbox left on (only a test or CI run as root turns it
// off, with QTWEBENGINE_DISABLE_SANDBOX), and one profile whose cookies and cache live in the
// player's own XDG folders.
#include "ui/web/web_engine_switches.h"

class QWebEngineProfile;

namespace ui::web {

// The profile of every view and pop-up, with the bridge scripts installed. Made on first use,
// owned by the application object.
QWebEngineProfile* playerProfile();

}  // namespace ui::web
