#pragma once
// What a folder holds, to compare before and after an update: each path (relative, sorted) with
// its contents, folders as "/".
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace updatetest {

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

}  // namespace updatetest
