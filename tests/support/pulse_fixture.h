/*
 * Runs a pulseaudio process inside a temporary folder for as long as the object lives. The
 * constructor spawns it, polls until pactl answers on its socket, records the module index of each
 * starting sink in sinkModules_, and makes the first sink the default. addSink, removeSink and
 * setDefault all go through run(), which calls pactl against this socket only. removeSink needs
 * the index recorded by the constructor or by addSink. Check ready() first, because a failed start
 * leaves the object without a daemon and every pactl call then fails.
 */
#pragma once
// A private PulseAudio daemon for one test fixture: its own runtime folder, its own socket, null sinks
// that keep real time, no automatic fallback sink (so "every sink gone" can happen). Sinks are added,
// removed and made default with pactl against this daemon only.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace testsupport {

class PulseDaemon {
public:
  explicit PulseDaemon(const std::vector<std::string>& sinks = {"first"}) {
    const std::string runtime = dir_.path() + "/run";
    std::filesystem::create_directories(runtime);
    socket_ = runtime + "/native";
    // -n loads no default script, so only the modules listed here exist. auth-anonymous=1 lets
    // pactl connect without a cookie, and --exit-idle-time=-1 keeps the daemon running while
    // nothing plays.
    std::vector<std::string> args = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                     "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr",
                                     "--log-level=0",
                                     "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_};
    for (const auto& s : sinks) args.push_back("--load=module-null-sink rate=44100 sink_name=" + s);
    // The child gets only these variables, so its home, runtime and config folders all lie inside
    // the temporary folder.
    std::vector<std::string> env = {"HOME=" + dir_.path(), "XDG_RUNTIME_DIR=" + runtime,
                                    "XDG_CONFIG_HOME=" + dir_.path() + "/config", "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // pid_ stays -1 on failure, which skips the wait loop below and the kill in the destructor.
    if (posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    // Ready once pactl gets an answer (the first start may take a second).
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
      if (std::filesystem::exists(socket_) && run("info") == 0) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Without a ready daemon, findModule gets no listing and records -1, and removeSink refuses
    // such an entry.
    for (const auto& s : sinks) sinkModules_[s] = findModule(s);
    if (!sinks.empty()) run("set-default-sink " + sinks.front());
  }
  ~PulseDaemon() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      // Up to 100 checks 20 ms apart give the daemon about two seconds to exit after SIGTERM
      // before SIGKILL is sent. The final blocking waitpid reaps the process.
      for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
  }
  PulseDaemon(const PulseDaemon&) = delete;
  PulseDaemon& operator=(const PulseDaemon&) = delete;

  bool ready() const { return ready_; }
  std::string server() const { return "unix:" + socket_; }

  // pactl against this daemon; returns its exit status.
  int run(const std::string& args, std::string* out = nullptr) const {
    // args goes into the shell command as written, so several words become several pactl
    // arguments. pactl's error output is discarded.
    std::string cmd = "pactl -s '" + server() + "' " + args + " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    int status = ::pclose(p);
    if (out) *out = text;
    // Also returns -1 when pactl did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool addSink(const std::string& name) {
    std::string out;
    if (run("load-module module-null-sink rate=44100 sink_name=" + name, &out) != 0) return false;
    // load-module prints the new module's index, which is kept so removeSink can unload the module
    // later.
    sinkModules_[name] = std::stoi(out);
    return true;
  }
  bool removeSink(const std::string& name) {
    auto it = sinkModules_.find(name);
    if (it == sinkModules_.end() || it->second < 0) return false;
    bool ok = run("unload-module " + std::to_string(it->second)) == 0;
    // The entry is dropped even when unloading fails, so a second removeSink of the same name
    // returns false.
    sinkModules_.erase(it);
    return ok;
  }
  bool setDefault(const std::string& name) { return run("set-default-sink " + name) == 0; }

private:
  // Each line of "list short modules" starts with a module index. This finds the first line that
  // mentions sink_name=<sink>, backs up to the start of that line and reads the number there. For
  // example, a line beginning "7" and then module-null-sink gives 7. It returns -1 when no line
  // matches.
  int findModule(const std::string& sink) const {
    std::string out;
    run("list short modules", &out);
    size_t at = out.find("sink_name=" + sink);
    if (at == std::string::npos) return -1;
    size_t line = out.rfind('\n', at);
    line = line == std::string::npos ? 0 : line + 1;
    return std::stoi(out.substr(line));
  }

  TempDir dir_;
  std::string socket_;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::map<std::string, int> sinkModules_;
};

}  // namespace testsupport
