#include "settings/ini_file.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "vexil/text.h"

namespace {

using vexil::trim;

bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

constexpr size_t kMaxValue = 4095;

}  // namespace

bool IniFile::read(const std::string& path) {
  sections_.clear();
  sections_.push_back({});
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string raw;
  bool first = true;
  while (std::getline(in, raw)) {
    if (first) {
      // A file saved by a Windows editor may start with a UTF-8 byte-order mark.
      if (raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
      first = false;
    }
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string t = trim(raw);
    if (t.size() >= 2 && t.front() == '[' && t.find(']') != std::string::npos) {
      sections_.push_back({trim(t.substr(1, t.find(']') - 1)), {}});
      continue;
    }
    Line line{raw, {}, {}};
    size_t eq = t.find('=');
    if (!t.empty() && t[0] != ';' && t[0] != '#' && eq != std::string::npos && eq > 0) {
      line.key = trim(t.substr(0, eq));
      line.value = trim(t.substr(eq + 1));
      // The profile API strips one pair of surrounding quotes.
      if (line.value.size() >= 2 &&
          ((line.value.front() == '"' && line.value.back() == '"') ||
           (line.value.front() == '\'' && line.value.back() == '\'')))
        line.value = line.value.substr(1, line.value.size() - 2);
    }
    sections_.back().lines.push_back(std::move(line));
  }
  return true;
}

bool IniFile::write(const std::string& path) const {
  std::ostringstream out;
  for (const auto& s : sections_) {
    if (!s.name.empty()) out << '[' << s.name << "]\n";
    for (const auto& l : s.lines) {
      if (l.key.empty()) out << l.text << '\n';
      else out << l.key << '=' << l.value << '\n';
    }
  }
  const std::string data = out.str();
  // A name of its own for each write: two programs saving at once never write into one
  // another's file; the last rename wins whole.
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The settings survive a crash right after saving only if they reach the disk before the rename.
  ::fsync(fd);
  ::close(fd);
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

IniFile::Section* IniFile::find(const std::string& name) {
  for (auto& s : sections_)
    if (!s.name.empty() && sameName(s.name, name)) return &s;
  return nullptr;
}

const IniFile::Section* IniFile::find(const std::string& name) const {
  return const_cast<IniFile*>(this)->find(name);
}

std::optional<std::string> IniFile::get(const std::string& section, const std::string& key) const {
  const Section* s = find(section);
  if (!s) return std::nullopt;
  for (const auto& l : s->lines)
    if (!l.key.empty() && sameName(l.key, key))
      return l.value.size() > kMaxValue ? l.value.substr(0, kMaxValue) : l.value;
  return std::nullopt;
}

void IniFile::set(const std::string& section, const std::string& key, const std::string& value) {
  if (sections_.empty()) sections_.push_back({});
  Section* s = find(section);
  if (!s) {
    sections_.push_back({section, {}});
    s = &sections_.back();
  }
  for (auto& l : s->lines) {
    if (!l.key.empty() && sameName(l.key, key)) {
      l.value = value;
      return;
    }
  }
  // Keep blank lines at the end of the section after the new key.
  auto it = s->lines.end();
  while (it != s->lines.begin() && std::prev(it)->key.empty() && trim(std::prev(it)->text).empty()) --it;
  s->lines.insert(it, Line{{}, key, value});
}
