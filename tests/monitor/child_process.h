/*
 * Runs a program through posix_spawn with its standard input and output on pipes. A test can then
 * write lines to it, read its lines with a time limit, signal it and wait for its exit status.
 * Output is buffered between reads, so bytes after a newline wait for the next readLine. The
 * destructor closes both pipe ends and, unless wait() has already collected the child, kills it
 * with SIGKILL and reaps it.
 */
#pragma once
// A child program with pipes on its standard input and output, for tests that drive another
// program by lines and wait for its lines with a time limit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

// The parent's environment, copied into the child's ahead of the extra entries.
extern char** environ;

namespace monitortest {

class ChildProcess {
public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnv = {}) {
    int in[2], out[2];
    // O_CLOEXEC keeps the pipe ends out of the child; only the two ends dup2 places on descriptors
    // 0 and 1 reach it. If a pipe cannot be made, the object keeps pid -1 and no descriptors.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The program path is also passed as the child's argv[0], ahead of the given arguments.
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    // A failed spawn leaves pid_ at -1, so started() is false and the destructor sends no signal.
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The parent keeps the write end of the child's input and the read end of its output. The
    // other ends were closed above, so the child alone holds them and end of input or end of
    // output can be seen.
    toChild_ = in[1];
    fromChild_ = out[0];
  }
  ~ChildProcess() {
    if (toChild_ >= 0) ::close(toChild_);
    if (fromChild_ >= 0) ::close(fromChild_);
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }

  void writeLine(const std::string& line) {
    const std::string s = line + "\n";
    [[maybe_unused]] auto n = ::write(toChild_, s.data(), s.size());
  }
  // Closing the write end makes the child read end of input; the -1 keeps the destructor from
  // closing it again.
  void closeInput() {
    ::close(toChild_);
    toChild_ = -1;
  }
  // The next line of output, or nothing within the time.
  bool readLine(std::string& line, std::chrono::milliseconds timeout) {
    // One deadline spans every read in the call. For example, with "ready\nwat" buffered, the call
    // returns "ready" and keeps "wat" for the next call. End of output or a read error returns
    // false.
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fromChild_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char b[256];
      const ssize_t n = ::read(fromChild_, b, sizeof b);
      if (n <= 0) return false;
      buffer_.append(b, static_cast<std::size_t>(n));
    }
  }
  void kill(int signal) { ::kill(pid_, signal); }
  // Waits for the end (up to the time); the exit status, or -1.
  int wait(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        // Returns the exit code, or 128 plus the signal number: SIGKILL gives 128 + 9 = 137.
        // Setting reaped_ stops the destructor from signalling a pid that has already been
        // collected.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ::usleep(10'000);
    }
    // -1 means the child was still running at the deadline.
    return -1;
  }

private:
  pid_t pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
  bool reaped_ = false;
  std::string buffer_;
};

}  // namespace monitortest
