/*
 * Appends time-stamped lines to a single log file under one process-wide mutex. The path and the
 * enable flag live in a heap state that is never freed. append checks the size limit before each
 * line, write adds the stamp, and vwritef and log format the text with printf rules first.
 * maskQueryValues hides selected values of a query-style body before it is logged.
 */
#include "vexil/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

namespace vexil {
namespace {

// The lock and the state are never destroyed: a thread may still write a line while the
// process ends (exit() called from inside a library while a request thread runs), and a
// destroyed path would make it write to a file named by freed memory.
std::mutex& logMutex() {
  static auto* m = new std::mutex;
  return *m;
}

struct LogState {
  std::string path;
  const std::atomic<bool>* flag = nullptr;
};

LogState& state() {
  static auto* s = new LogState;
  return *s;
}

std::uintmax_t fileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<std::uintmax_t>(st.st_size);
}

}  // namespace

Log& Log::instance() {
  static Log log;
  return log;
}

void Log::setPath(std::string path) {
  std::lock_guard lock(logMutex());
  state().path = std::move(path);
}

std::string Log::path() const {
  std::lock_guard lock(logMutex());
  return state().path;
}

void Log::setEnabledFlag(const std::atomic<bool>* flag) {
  std::lock_guard lock(logMutex());
  state().flag = flag;
}

bool Log::enabled() const {
  // The flag is read before each line, so switching it takes effect at the next line. A null flag
  // means the log stays off.
  const auto* flag = state().flag;
  return flag != nullptr && flag->load(std::memory_order_relaxed);
}

bool Log::trimAtStart() {
  std::lock_guard lock(logMutex());
  const auto& p = state().path;
  // At start-up a file above kMaxSizeAtStart is deleted outright rather than shortened, and the
  // next line starts a new file.
  if (p.empty() || fileSize(p) <= kMaxSizeAtStart) return false;
  return ::unlink(p.c_str()) == 0;
}

void Log::append(std::string_view line) {
  std::lock_guard lock(logMutex());
  const auto& p = state().path;
  if (p.empty()) return;
  // The check runs before the line is written, so the file can grow past the limit by the one line
  // that crosses it.
  if (fileSize(p) > kMaxSizeBeforeLine) ::unlink(p.c_str());
  // The log may carry member ids and request paths: keep it private to the user.
  const mode_t old = ::umask(077);
  // The file is opened and closed for each line, so a path set with setPath applies at once and no
  // handle is held open between lines.
  FILE* f = std::fopen(p.c_str(), "ab");
  ::umask(old);
  if (!f) return;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fclose(f);
}

void Log::writeRaw(std::string_view text) {
  if (!enabled()) return;
  std::string line(text);
  line += "\r\n";
  append(line);
}

void Log::write(std::string_view text) {
  if (!enabled()) return;
  std::time_t now = std::time(nullptr);
  std::tm tm {};
  ::localtime_r(&now, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string line;
  line.reserve(text.size() + 24);
  line += stamp;
  line += text;
  line += "\r\n";
  append(line);
}

void Log::vwritef(const char* fmt, va_list args) {
  if (!enabled()) return;
  char small[512];
  va_list copy;
  // vsnprintf consumes the va_list, so the first attempt uses a copy and args stays usable for the
  // retry.
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    write(std::string_view(small, static_cast<size_t>(n)));
    return;
  }
  // The return value is the full length, so a 600-character result retries once with a 601-byte
  // buffer.
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, args);
  write(std::string_view(big.data(), static_cast<size_t>(n)));
}

void Log::writef(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vwritef(fmt, args);
  va_end(args);
}

void log(const char* fmt, ...) {
  auto& l = Log::instance();
  if (!l.enabled()) return;
  va_list args;
  va_start(args, fmt);
  l.vwritef(fmt, args);
  va_end(args);
}

std::string maskQueryValues(std::string_view body, std::initializer_list<std::string_view> keys) {
  std::string out;
  out.reserve(body.size());
  size_t pos = 0;
  // The "<=" lets a trailing '&' produce a final empty pair. For example, "a=1&" is copied back as
  // "a=1&".
  while (pos <= body.size()) {
    size_t amp = body.find('&', pos);
    if (amp == std::string_view::npos) amp = body.size();
    std::string_view pair = body.substr(pos, amp - pos);
    size_t eq = pair.find('=');
    bool masked = false;
    if (eq != std::string_view::npos) {
      std::string_view key = pair.substr(0, eq);
      for (auto k : keys) {
        if (key == k) {
          // Only a non-empty value is masked. With the key pw, "pw=x&u=1" becomes "pw=****&u=1",
          // while "pw=&u=1" stays as it is.
          masked = pair.size() > eq + 1;
          break;
        }
      }
    }
    if (masked) {
      out.append(pair.substr(0, eq + 1));
      out.append("****");
    } else {
      out.append(pair);
    }
    if (amp == body.size()) break;
    out.push_back('&');
    pos = amp + 1;
  }
  return out;
}

}  // namespace vexil
