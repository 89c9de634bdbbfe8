#pragma once
// Where the programs find each other. The player lives in the binary folder (/usr/bin) and its
// helpers (monitor, updater, mini panel) in a private folder beside the libraries
// (/usr/lib/zemyo-music), so that only the player is on the user's PATH. An unpacked archive or a
// developer's folder keeps every program side by side, which is tried first.
#include <string>

namespace platform {

// The helper folder relative to the binary folder; the install rules use the same path.
inline constexpr const char* kHelperFolderFromBin = "../lib/zemyo-music/";
// The binary folder relative to the helper folder.
inline constexpr const char* kBinFolderFromHelpers = "../../bin/";

// The path of the program `name` for a process running from `programDir` (with trailing '/'):
// `programDir` + name when that is an executable file, else the helper folder's (seen from the
// binary folder), else the binary folder's (seen from the helper folder). When none exists the
// side-by-side path is returned, so that the caller's failure names the usual place.
std::string siblingProgram(const std::string& programDir, const std::string& name);
// The same for a file the program loads (a module), which need not be executable: packagers
// install loadable modules without the executable bits.
std::string siblingFile(const std::string& programDir, const std::string& name);
// The folder `siblingProgram` found the program in (with trailing '/').
std::string folderOf(const std::string& path);

}  // namespace platform
