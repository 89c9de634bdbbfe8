#pragma once
// Starting programs, opening documents with the desktop, and finding the user's own processes.
#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

struct SpawnResult {
  pid_t pid = -1;
  int error = 0;  // errno when pid < 0
  bool ok() const { return pid > 0; }
};

// Starts `program` with `args` (argv[1..]) in `workingDir` (empty = unchanged). The child's
// standard input is /dev/null. Children are reaped in the background so none stays a zombie.
SpawnResult spawnProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingDir = {});

// Hands an http(s) address or a local path to the desktop's opener (xdg-open). Anything else is
// refused: a page must not make the player run commands.
bool openWithDesktop(const std::string& target);
// Opens a web address in the desktop's browser: only "http://" or "https://" addresses with a
// host and no blanks or control characters; never a local file, a script or another scheme.
bool isWebAddress(const std::string& address);
bool openWebAddress(const std::string& address);

struct ProcessEntry {
  pid_t pid;
  std::string name;  // executable base name
};
// Processes of the current user whose executable base name equals `name` (case-insensitive),
// other than the calling process.
std::vector<ProcessEntry> findUserProcesses(const std::string& name);
// Ends a process of the current user. True when it is gone afterwards.
bool terminateProcess(pid_t pid);

}  // namespace platform
