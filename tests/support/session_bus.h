#pragma once
// A private D-Bus session bus for one test: its own dbus-daemon in a temporary folder, made the
// process's session bus (DBUS_SESSION_BUS_ADDRESS) before anything connects to it. Qt keeps the
// first session-bus connection of a process (also a failed one), so a test binary whose cases
// share a process makes it once, before the first case.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace testsupport {

class SessionBus {
 public:
  SessionBus() {
    address_ = "unix:path=" + dir_.file("bus");
    std::string arg = "--address=" + address_;
    const char* argv[] = {"dbus-daemon", "--session", arg.c_str(), "--nofork", "--nopidfile", nullptr};
    if (posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      pid_ = -1;
    for (int i = 0; i < 100 && !std::filesystem::exists(dir_.file("bus")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~SessionBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  bool running() const { return pid_ > 0 && std::filesystem::exists(dir_.file("bus")); }
  const std::string& address() const { return address_; }

 private:
  TempDir dir_;
  std::string address_;
  pid_t pid_ = -1;
};

}  // namespace testsupport
