#pragma once
// Single named values in a small per-user key-value store, the stand-in for the few registry
// values the programs keep. A path such as "Software\\Zemyo\\Band\\Visible" is split at its last
// backslash into the key path and the value name. The store is one text file, rewritten whole
// under an advisory lock so that two processes never interleave writes.
#include <cstdint>
#include <optional>
#include <string>

namespace vexil {

enum class registry_root { current_user, local_machine };

class registry_value {
public:
  registry_value(registry_root root, const std::string& path);
  virtual ~registry_value() = default;

  const std::string& keyPath() const { return keyPath_; }
  const std::string& valueName() const { return valueName_; }
  bool exists() const;
  bool remove();

  // Where the store lives (default: XDG config home + "/zemyo music/registry"). Tests point it
  // at a temporary file.
  static void setStoreFile(std::string path);
  static std::string storeFile();

protected:
  std::optional<std::string> readRaw(char& type) const;
  bool writeRaw(char type, const std::string& data);

  registry_root root_;
  std::string keyPath_;
  std::string valueName_;
};

class registry_string : public registry_value {
public:
  registry_string(registry_root root, const std::string& path) : registry_value(root, path) {}
  std::string read() const;  // empty when anything fails
  bool write(const std::string& text);
  bool readable() const { return exists(); }
};

class registry_int : public registry_value {
public:
  // Machine-wide values have no per-machine store on a user's desktop: they are kept per user.
  explicit registry_int(const std::string& path) : registry_value(registry_root::local_machine, path) {}
  std::optional<std::int32_t> read() const;
  bool write(std::int32_t value);
};

}  // namespace vexil
