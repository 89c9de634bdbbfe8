/*
 * Watches the player process from the monitor and builds what the monitor uploads after an
 * abnormal end. PlayerWatch opens the shared channel, then wait() takes a process descriptor for
 * the id the channel names, checks its owner, and polls it together with a self-pipe that stop()
 * writes to from another thread. After the wait it reads the channel's exit flags to choose the
 * outcome. crashDump and uploadFormFromSession turn the channel's texts into the dump appended to
 * the log and the form values, both in the CP949 code page.
 */
#include "monitor/player_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "net/session_key_cipher.h"
#include "platform/codepage.h"
#include "vexil/log.h"

namespace monitor {

const char* outcomeName(WatchOutcome outcome) {
  switch (outcome) {
    case WatchOutcome::NoChannel: return "no channel";
    case WatchOutcome::NoPlayer: return "no player";
    case WatchOutcome::NormalExit: return "normal exit";
    case WatchOutcome::RestartElevated: return "restart";
    case WatchOutcome::AbnormalEnd: return "abnormal end";
    case WatchOutcome::Stopped: return "stopped";
  }
  return "?";
}

PlayerWatch::PlayerWatch() {
  // When the pipe cannot be made both ends stay -1: stop() then does nothing and wait() polls only
  // the process descriptor, so only the player's end finishes a wait.
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) stopPipe_[0] = stopPipe_[1] = -1;
}

PlayerWatch::~PlayerWatch() {
  for (int fd : stopPipe_)
    if (fd >= 0) ::close(fd);
}

bool PlayerWatch::open() { return channel_.open(); }

void PlayerWatch::stop() {
  if (stopPipe_[1] >= 0) {
    const char c = 1;
    // The byte is never read back, so the read end stays readable and every later wait() also
    // returns Stopped at once.
    [[maybe_unused]] auto n = ::write(stopPipe_[1], &c, 1);
  }
}

bool sameUserProcess(pid_t pid) {
  struct stat st {};
  const std::string dir = "/proc/" + std::to_string(pid);
  // For pid 1234 this stats "/proc/1234"; a process already gone has no entry and gives false.
  return ::stat(dir.c_str(), &st) == 0 && st.st_uid == ::getuid();
}

bool sameSession(pid_t pid) {
  if (!sameUserProcess(pid)) return false;
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/environ").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string environ;
  char buffer[4096];
  ssize_t n;
  // An environment is small; a larger one is read no further than this.
  while (environ.size() < 256 * 1024 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
    environ.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  // If this process has no XDG_RUNTIME_DIR, wanted is the bare "XDG_RUNTIME_DIR=", which only an
  // entry with an empty value matches.
  const char* mine = std::getenv("XDG_RUNTIME_DIR");
  const std::string wanted = std::string("XDG_RUNTIME_DIR=") + (mine ? mine : "");
  std::size_t pos = 0;
  // Entries are NUL-separated; the last one may have no terminator when the read stopped at the
  // size limit, so it runs to the end of the text.
  while (pos < environ.size()) {
    const auto end = environ.find('\0', pos);
    const std::string entry = environ.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (entry.rfind("XDG_RUNTIME_DIR=", 0) == 0) return entry == wanted;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  // Reached only when the other process has no XDG_RUNTIME_DIR entry: that counts as the same
  // session only if this process lacks it too.
  return mine == nullptr;
}

WatchOutcome PlayerWatch::wait() {
  if (!channel_.valid()) return WatchOutcome::NoChannel;
  const pid_t pid = static_cast<pid_t>(channel_.processId());
  if (pid <= 0) return WatchOutcome::NoPlayer;
  // The descriptor names this very process even if its id is reused later; the owner is checked
  // after it is taken, so the check and the wait concern the same process.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    vexil::log("zemyomusicmonitor cannot watch process %d (%d)", static_cast<int>(pid), errno);
  } else if (!sameUserProcess(pid)) {
    vexil::log("zemyomusicmonitor process %d is not this user's", static_cast<int>(pid));
    ::close(pidfd);
  } else {
    pollfd fds[2] = {{pidfd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    for (;;) {
      // No timeout: the wait lasts until the player ends or stop() writes. EINTR retries, and any
      // other poll error leaves the loop and falls through to reading the flags.
      const int n = ::poll(fds, stopPipe_[0] >= 0 ? 2 : 1, -1);
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    ::close(pidfd);
    // The stop is checked before the flags, so a stop during the wait wins even when the player
    // ended at the same moment.
    if (fds[1].revents & POLLIN) return WatchOutcome::Stopped;
  }
  // Also reached when the process could not be watched, so a player already gone is judged by
  // whether it left its normal-exit mark.
  if (channel_.normalExit()) return channel_.restartElevated() ? WatchOutcome::RestartElevated : WatchOutcome::NormalExit;
  return WatchOutcome::AbnormalEnd;
}

std::string crashDump(const MonitorChannel& channel, const std::tm& t) {
  static constexpr const char* kMarker = "=========================DUMP=========================\r\n";
  char stamp[32];
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets; each field is zero-padded to a
  // fixed width.
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  // The dump travels inside the log, which is in the code page like every uploaded text.
  std::string out = kMarker;
  out += stamp;
  out += "\r\n";
  auto add = [&](const std::string& text) {
    if (text.empty()) return;
    out += platform::utf8ToCp949(text);
    out += "\r\n";
  };
  add(channel.systemInfo());
  // Slots 0 to 4 in order; an empty slot adds neither text nor a line break.
  for (int slot = 0; slot < 5; ++slot) add(channel.action(slot));
  out += kMarker;
  return out;
}

namespace {

// The player keeps the versions in the channel as they go in a request body (percent-encoded
// code page bytes); the form carries them as they are.
std::string percentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two hex digits after it: "%2B" becomes the byte 0x2B and i skips both digits,
    // while "%zz" or a '%' near the end is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

net::UploadForm uploadFormFromSession(const std::string& sessionText, const std::tm& t, const std::string& secret) {
  net::UploadForm form;
  // For "1.0&10&7^tok^s1" first is 3 and second is 6, giving apvn "1.0", ovn "10" and rest
  // "7^tok^s1"; with no '&' the whole text is apvn.
  const auto first = sessionText.find('&');
  const auto second = first == std::string::npos ? std::string::npos : sessionText.find('&', first + 1);
  // Converted to the code page before decoding, so the decoded bytes are not converted a second
  // time.
  form.apvn = percentDecoded(platform::utf8ToCp949(sessionText.substr(0, first)));
  if (first != std::string::npos)
    form.ovn = percentDecoded(platform::utf8ToCp949(sessionText.substr(first + 1, second - first - 1)));
  const std::string rest = second == std::string::npos ? std::string() : sessionText.substr(second + 1);
  // No member part after the second '&' means nobody was signed in, and the key stays empty; so it
  // does when the cipher is unavailable or encryption yields nothing.
  if (sessionText.empty() || rest.empty()) return form;
  char stamp[16];
  // tm_mon is zero-based, so one is added; each of the four fields takes two digits, eight
  // characters in all.
  std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
  const net::SessionKeyCipher cipher(secret);
  if (!cipher.available()) return form;
  if (auto key = cipher.encrypt(std::string(stamp) + "^" + rest)) form.uxslk = *key;
  return form;
}

}  // namespace monitor
