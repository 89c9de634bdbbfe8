#pragma once
// The application log: one file, one process-wide lock, any thread may write.
// A line is "YYYY-MM-DD hh:mm:ss text" with CR LF. Lines are written only while the
// enable flag is on; the flag is read at every line, so turning it on or off takes effect
// at the next line without a restart.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexil {

class Log {
public:
  // Before each line the file is deleted once it has grown beyond this size.
  static constexpr std::uintmax_t kMaxSizeBeforeLine = 5'242'880;
  // At start-up a larger file is deleted (unless the start asks to keep it).
  static constexpr std::uintmax_t kMaxSizeAtStart = 4 * 1024 * 1024;

  static Log& instance();

  void setPath(std::string path);
  std::string path() const;
  // The flag the log reads before every line (normally the settings' UseLog).
  void setEnabledFlag(const std::atomic<bool>* flag);
  bool enabled() const;

  // Deletes the file when it is larger than kMaxSizeAtStart. Returns true if it was deleted.
  bool trimAtStart();
  // Appends a raw line without the time stamp (used for the start marker).
  void writeRaw(std::string_view text);
  void write(std::string_view text);
  void writef(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void vwritef(const char* fmt, va_list args);

private:
  Log() = default;
  void append(std::string_view line);
};

// Shorthand used everywhere: vexil::log("LocalPlayer::Open %s", url.c_str());
void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Returns a copy of a "key=value&key=value" body with the values of the named keys replaced by
// "****", so secrets never reach the log.
std::string maskQueryValues(std::string_view body, std::initializer_list<std::string_view> keys);

}  // namespace vexil
