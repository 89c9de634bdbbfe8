#pragma once
// The player's own views and dialogs placed into the main window's seams (PlayerSlots): the
// lyrics view, the dialogs its commands open (equaliser, settings, screen settings, version,
// copyright, send log, album picture, the sound output panel) and the now-playing announcement.
// main() and the window's tests fill the slots the same way.
#include "app/player/player_dialogs.h"

struct StartupState;

namespace player {

// Fills the lyrics view, the dialogs and the announcement; leaves the other seams as they are.
// `startup` outlives the window (the version and the log file are read from it).
void fillPlayerSlots(PlayerSlots& seams, const StartupState& startup);

}  // namespace player
