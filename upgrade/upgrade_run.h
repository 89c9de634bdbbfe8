#pragma once
// The updater's steps around its dialog: where it runs from, which folder it updates, its own
// update from "upgrade/", and restarting the player.
#include <string>

namespace upgrade {

struct UpgradeTarget {
  std::string ownDir;              // the updater's folder
  std::string targetDir;           // the program folder to update (the player's)
  std::string playerPath;          // the player program in it
  bool fromUpgradeFolder = false;  // started from "upgrade/" with an "update.info"
};

// Reads "update.info" beside the updater (at most 256 bytes) or else finds the player beside /
// above the updater, and logs as the updater does.
UpgradeTarget locateTarget(const std::string& ownDir);
// The updater started from "upgrade/" copies itself into the program folder; otherwise an old
// "upgrade/" folder is removed.
void settleUpgradeFolder(const UpgradeTarget& target);
// Starts the player with "noupdate"; the message to show when that failed, else empty.
std::string restartPlayer(const UpgradeTarget& target);

}  // namespace upgrade
