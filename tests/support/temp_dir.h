/*
 * Makes a uniquely named folder under the system temporary folder with mkdtemp, or leaves the path
 * empty when that fails. file() joins a name onto it, and write() and read() move whole files as
 * raw bytes. Every filesystem error in the destructor is swallowed through an error_code.
 */
#pragma once
// A private temporary folder for one test, removed with everything in it when the test ends.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

class TempDir {
public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zemyo-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer.
    char* made = ::mkdtemp(tmpl.data());
    path_ = made ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    // Gives the owner full rights on the top folder first, so it can still be removed if a test
    // made it read-only.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, const std::string& content) const {
    std::ofstream(file(name), std::ios::binary) << content;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    // A missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

private:
  std::string path_;
};

}  // namespace testsupport
