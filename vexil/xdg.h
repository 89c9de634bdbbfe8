#pragma once
// The XDG base folders of the current user (the environment first, then the standard fallbacks).
#include <string>

namespace vexil::xdg {

std::string home();
std::string configHome();   // $XDG_CONFIG_HOME or ~/.config
std::string dataHome();     // $XDG_DATA_HOME or ~/.local/share
std::string stateHome();    // $XDG_STATE_HOME or ~/.local/state
std::string cacheHome();    // $XDG_CACHE_HOME or ~/.cache
std::string runtimeDir();   // $XDG_RUNTIME_DIR, else a private folder in /tmp named after the uid
std::string musicDir();     // XDG_MUSIC_DIR from user-dirs.dirs, else ~/Music; empty if no home

// Creates every missing level of `path` with the given mode. True when the folder exists after.
bool makeDirs(const std::string& path, unsigned mode = 0700);

}  // namespace vexil::xdg
