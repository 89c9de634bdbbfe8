#pragma once
// The memory of a process tree as the benchmarks report it: the proportional set size (PSS) of
// each process, from /proc, and the processes below a root (the browser engine's helpers, the
// monitor), found by their parents.
#include <dirent.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace benchsupport {

inline std::string readProcFile(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline long pssKib(pid_t pid) {
  std::istringstream in(readProcFile(pid, "smaps_rollup"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
  return 0;
}

inline pid_t parentOf(pid_t pid) {
  const std::string text = readProcFile(pid, "stat");
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return 0;
  std::istringstream rest(text.substr(close + 2));
  char state;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

// The file name of the program a process runs ("zemyomusicmonitor").
inline std::string programName(pid_t pid) {
  const std::string cmd = readProcFile(pid, "cmdline");
  return std::filesystem::path(cmd.substr(0, cmd.find('\0'))).filename().string();
}

// Every process below `root`, leaving out `skip` and everything below it (0: none).
inline std::vector<pid_t> descendants(pid_t root, pid_t skip = 0) {
  std::vector<pid_t> all;
  if (DIR* d = ::opendir("/proc")) {
    while (dirent* e = ::readdir(d)) {
      char* end = nullptr;
      const long pid = std::strtol(e->d_name, &end, 10);
      if (*end == '\0' && pid > 0) all.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(d);
  }
  std::vector<pid_t> out;
  for (pid_t pid : all) {
    if (pid == skip) continue;
    for (pid_t p = parentOf(pid); p > 1; p = parentOf(p)) {
      if (p == skip) break;
      if (p == root) {
        out.push_back(pid);
        break;
      }
    }
  }
  return out;
}

}  // namespace benchsupport
