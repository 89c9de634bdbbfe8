#pragma once
// Putting staged files in place. Every new file is first copied next to its target under a
// temporary name (same folder, so the final step is a rename), the old file is kept as a hard
// link, and only then are the targets renamed over one by one. A failure at any step puts back
// every file already replaced, so the old version always stays runnable; a crash in the middle
// leaves each file either old or new, never half-written.
#include <string>
#include <vector>

namespace update {

struct InstallResult {
  bool ok = false;
  std::string error;  // what failed, for the log
};

// True when this user can replace files in `programDir` (a package install in /usr cannot).
bool programFolderWritable(const std::string& programDir);

// Installs the `files` (relative paths) of `stagingDir` into `targetDir`, keeping their
// permissions.
InstallResult installFiles(const std::string& stagingDir, const std::vector<std::string>& files,
                           const std::string& targetDir);

// Removes a folder this program made, with everything in it (links are removed, never followed).
void removeTree(const std::string& dir);
// A new, empty folder inside `parent` named after `prefix`; empty when it cannot be made.
std::string makeStagingFolder(const std::string& parent, const std::string& prefix);

}  // namespace update
