/*
 * Joins the program's arguments into one command-line text and classifies it. The exact words
 * "autorun", "noupdate" and "admin" set flags, and any other text has its double quotes stripped
 * and becomes the file to open only if it names a readable regular file.
 */
#include "app/startup/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string joinArguments(const std::vector<std::string>& args) {
  std::string text;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) text += ' ';
    text += args[i];
  }
  return text;
}

std::string trimQuotes(const std::string& text) {
  // Any number of quotes at either end is stripped, and a text made only of quotes gives empty.
  size_t b = text.find_first_not_of('"');
  if (b == std::string::npos) return {};
  size_t e = text.find_last_not_of('"');
  return text.substr(b, e - b + 1);
}

bool isReadableFile(const std::string& path) {
  if (path.empty()) return false;
  // O_NONBLOCK keeps open from waiting on a FIFO, and fstat then turns away anything that is not a
  // regular file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  return regular;
}

CommandLine parseCommandLine(const std::string& text) {
  CommandLine c;
  c.text = text;
  if (text == "autorun") {
    c.autoRun = true;
  } else if (text == "noupdate") {
    c.noUpdate = true;
  } else if (text == "admin") {
    c.admin = true;
  } else if (!text.empty()) {
    std::string path = trimQuotes(text);
    if (isReadableFile(path)) c.openFile = path;
  }
  return c;
}
