/*
 * Writes, removes and checks the XDG autostart desktop file. The entry is written whole to a
 * temporary file and then renamed into place.
 */
#include "platform/autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "vexil/xdg.h"

namespace platform {
namespace {

// Quotes an argument for the Exec key of a desktop entry.
std::string quoteExec(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    // Backslash-escapes the characters that desktop entry Exec rules treat specially inside double
    // quotes.
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

bool writeAutostartEntry(const std::string& entryFile, const std::string& executable) {
  size_t slash = entryFile.rfind('/');
  if (slash != std::string::npos) vexil::xdg::makeDirs(entryFile.substr(0, slash), 0700);
  const std::string tmp = entryFile + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return false;
    out << "[Desktop Entry]\nType=Application\nName=Zemyo Music\nName[ko]=제묘뮤직\n"
        << "Exec=" << quoteExec(executable) << " autorun\n"
        << "Icon=zemyomusic\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    if (!out.flush()) return false;
  }
  // The stream is closed at the end of the block, before the rename, so a failed write leaves any
  // old entry as it was.
  return std::rename(tmp.c_str(), entryFile.c_str()) == 0;
}

bool removeAutostartEntry(const std::string& entryFile) {
  // An entry that is already absent counts as removed.
  return ::unlink(entryFile.c_str()) == 0 || errno == ENOENT;
}

bool autostartEntryExists(const std::string& entryFile) {
  struct stat st {};
  return ::stat(entryFile.c_str(), &st) == 0;
}

}  // namespace platform
