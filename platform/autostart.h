#pragma once
// The per-user auto-start entry of the desktop session (an XDG autostart .desktop file) whose
// command starts the player with "autorun".
#include <string>

namespace platform {

// Writes (or rewrites) the entry for `executable`; true on success.
bool writeAutostartEntry(const std::string& entryFile, const std::string& executable);
// Removes the entry if present; true when it is absent afterwards.
bool removeAutostartEntry(const std::string& entryFile);
bool autostartEntryExists(const std::string& entryFile);

}  // namespace platform
