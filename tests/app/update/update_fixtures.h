#pragma once
// Shared by the update tests: what a folder holds, to compare before and after an update, and
// the reference service announcing a release made of given files.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/service_fixture.h"
#include "support/temp_dir.h"

namespace updatetest {

// What a folder holds: each path (relative, sorted) with its contents, folders as "/".
inline std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (auto& e : std::filesystem::recursive_directory_iterator(root)) {
    const std::string rel = std::filesystem::relative(e.path(), root).string();
    if (e.is_directory()) {
      out[rel] = "/";
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return out;
}

// Only the paths, sorted.
inline std::vector<std::string> names(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& [path, contents] : snapshot(root)) out.push_back(path);
  return out;
}

struct ReleaseFile {
  std::string path, contents;
  bool executable = false;
};

// The reference service whose announced archive holds `files` (made once per test suite).
struct ReleaseService {
  explicit ReleaseService(const std::vector<ReleaseFile>& files) {
    for (const auto& f : files) {
      std::filesystem::create_directories(std::filesystem::path(release.file(f.path)).parent_path());
      release.write(f.path, f.contents);
      ::chmod(release.file(f.path).c_str(), f.executable ? 0755 : 0644);
    }
    testsupport::ServiceFixture::Options o;
    o.extraArgs = {"--update-folder", release.path()};
    service = std::make_unique<testsupport::ServiceFixture>(o);
  }
  testsupport::TempDir release;
  std::unique_ptr<testsupport::ServiceFixture> service;
};

}  // namespace updatetest
