/*
 * Spawns detached programs, hands checked addresses to xdg-open, and finds or kills processes.
 * Both openers launch through spawnProcess. findUserProcesses filters /proc by owner and
 * executable name. terminateProcess sends SIGKILL and waits up to about a second for the process
 * to disappear.
 */
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "vexil/log.h"

extern char** environ;

namespace platform {

SpawnResult spawnProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingDir) {
  // storage keeps the strings alive while argv points into them; argv[0] is the program path.
  std::vector<std::string> storage;
  storage.push_back(program);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
  // With a C library other than glibc 2.29 or later, the working folder is left unchanged.
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
#endif
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A fresh session: the child outlives the parent's terminal and process group.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

  SpawnResult result;
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself instead of setting errno.
  if (rc != 0) {
    result.error = rc;
    return result;
  }
  result.pid = pid;
  // The detached thread waits on this pid alone, so the child does not stay a zombie after it
  // ends.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return result;
}

bool openWithDesktop(const std::string& target) {
  const bool web = target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0;
  struct stat st {};
  // Only an absolute path that exists counts as local; a relative name or "~/x" is refused.
  const bool local = !target.empty() && target[0] == '/' && ::stat(target.c_str(), &st) == 0;
  if (!web && !local) {
    vexil::log("openWithDesktop refused %s", target.c_str());
    return false;
  }
  return spawnProcess("/usr/bin/xdg-open", {target}).ok();
}

bool isWebAddress(const std::string& address) {
  std::size_t rest = 0;
  if (address.rfind("http://", 0) == 0) rest = 7;
  else if (address.rfind("https://", 0) == 0) rest = 8;
  else return false;
  // A host must follow the scheme; the desktop gets one plain argument.
  if (address.size() <= rest || address.size() > 4096 || address[rest] == '/' || address[rest] == '\\') return false;
  for (unsigned char c : address)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

bool openWebAddress(const std::string& address) {
  if (!isWebAddress(address)) {
    vexil::log("openWebAddress refused %s", address.substr(0, 200).c_str());
    return false;
  }
  return spawnProcess("/usr/bin/xdg-open", {address}).ok();
}

std::vector<ProcessEntry> findUserProcesses(const std::string& name) {
  std::vector<ProcessEntry> found;
  DIR* dir = ::opendir("/proc");
  if (!dir) return found;
  const uid_t me = ::getuid();
  const pid_t self = ::getpid();
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    // Directory names such as "self" or "." do not parse completely and are skipped, as is this
    // process.
    if (*end != '\0' || pid <= 0 || pid == self) continue;
    std::string base = std::string("/proc/") + e->d_name;
    struct stat st {};
    if (::stat(base.c_str(), &st) != 0 || st.st_uid != me) continue;
    char exe[PATH_MAX];
    ssize_t n = ::readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
    if (n <= 0) continue;
    std::string path(exe, static_cast<size_t>(n));
    const std::string deleted = " (deleted)";
    // The kernel appends " (deleted)" to the link when the executable file was removed or
    // replaced, so the suffix is cut for the name to still match.
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
      path.resize(path.size() - deleted.size());
    std::string exeName = path.substr(path.rfind('/') + 1);
    if (::strcasecmp(exeName.c_str(), name.c_str()) == 0) found.push_back({static_cast<pid_t>(pid), exeName});
  }
  ::closedir(dir);
  return found;
}

bool terminateProcess(pid_t pid) {
  if (pid <= 0 || pid == ::getpid()) return false;
  // ESRCH means the process was already gone, which counts as success; any other error, such as
  // EPERM, fails.
  if (::kill(pid, SIGKILL) != 0) return errno == ESRCH;
  // A child of ours must be reaped to disappear; anyone else's is reaped by its parent.
  for (int i = 0; i < 100; ++i) {
    // Up to 100 rounds 10 ms apart, about one second, ending at the first sign that the process is
    // gone.
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    if (FILE* f = std::fopen(stat.c_str(), "r")) {
      char state = 0;
      int ok = std::fscanf(f, "%*d %*s %c", &state);
      std::fclose(f);
      // A zombie ('Z') or dead ('X') state counts as gone, because reaping it is up to its own
      // parent.
      if (ok == 1 && (state == 'Z' || state == 'X')) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace platform
