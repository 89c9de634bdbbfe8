#pragma once
// A profile file in the classic INI shape: "[Section]" headers and "Key=Value" lines. Section
// and key names match case-insensitively; unknown lines are kept as they are when the file is
// written back, so keys of other versions survive a save.
#include <optional>
#include <string>
#include <vector>

class IniFile {
public:
  // False when the file does not exist or cannot be read (the object is then empty).
  bool read(const std::string& path);
  // Writes atomically (temporary file and rename), mode 0600. False on failure.
  bool write(const std::string& path) const;

  // The value, or nullopt when the key is absent. Values longer than 4,095 bytes are cut, as the
  // profile API the format comes from reads into a 4,096-character buffer.
  std::optional<std::string> get(const std::string& section, const std::string& key) const;
  void set(const std::string& section, const std::string& key, const std::string& value);

private:
  struct Line {
    std::string text;   // the raw line for comments and unparsed lines
    std::string key;    // empty for non-key lines
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
  };
  Section* find(const std::string& name);
  const Section* find(const std::string& name) const;
  std::vector<Section> sections_;  // the first one has an empty name: lines before any header
};
