#pragma once
// The reference service's generated music videos, made once into the build folder and shared by
// every test and benchmark that needs one.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "service/test_videos.h"

namespace testsupport {

inline std::string testVideo(const std::string& name) {
  std::string error;
  std::string path = service::testVideoFile(std::string(ZEMYO_BUILD_DIR) + "/test-videos", name, error);
  EXPECT_FALSE(path.empty()) << name << ": " << error;
  return path;
}

// Standard output of a shell command (binary-safe); empty when it fails.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen((command + " 2>/dev/null").c_str(), "r"), ::pclose);
  if (!pipe) return out;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) out.append(buffer, n);
  return out;
}

}  // namespace testsupport
