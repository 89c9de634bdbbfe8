#pragma once
// A program started by a test sees only `dir`: its home, its runtime folder (private, as the
// desktop makes it) and the default XDG folders below that home; Qt draws offscreen.
#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"

namespace testsupport {

inline void enterPrivateSession(const TempDir& dir) {
  std::filesystem::create_directories(dir.file("run"));
  std::filesystem::permissions(dir.file("run"), std::filesystem::perms::owner_all);
  ::setenv("HOME", dir.path().c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", dir.file("run").c_str(), 1);
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) ::unsetenv(v);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace testsupport
