#pragma once
// What the player was started with. The whole command line is one text compared as a whole, so
// "autorun" only means the auto-start entry when it stands alone.
#include <string>
#include <vector>

struct CommandLine {
  std::string text;      // the whole command line as received
  bool autoRun = false;  // exactly "autorun"
  bool noUpdate = false; // exactly "noupdate": the updater restarted the player
  bool admin = false;    // exactly "admin"
  std::string openFile;  // a readable media file named on the command line

  // Empty, "autorun" and "noupdate" are not forwarded to a running player.
  bool worthForwarding() const { return !text.empty() && text != "autorun" && text != "noupdate"; }
};

// Joins the program's arguments into the one command-line text (a path with blanks arrives as
// one argument from a file manager; a shell may have split it).
std::string joinArguments(const std::vector<std::string>& args);
// Classifies the text; `openFile` is set only when the text (without surrounding double quotes)
// names a file that can be opened for reading.
CommandLine parseCommandLine(const std::string& text);
// Surrounding double quotes removed.
std::string trimQuotes(const std::string& text);
bool isReadableFile(const std::string& path);
