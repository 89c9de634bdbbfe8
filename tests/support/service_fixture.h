#pragma once
// Starts the reference service (the built zemyo-service) for one test or test suite: free ports,
// a private data folder, a known session-key secret, and the demo catalogue shared by every
// fixture of the build (made once, reused after). Stops it when destroyed.
//
//   testsupport::ServiceFixture svc;              // starts and waits until ready
//   ASSERT_TRUE(svc.ok()) << svc.error();
//   svc.apiHost()      -> "127.0.0.1:40123"       (for the ApiHost setting)
//   svc.caFile()       -> the CA to trust (CAFile setting)
//   svc.secret()       -> the session-key secret (SessionKeySecret setting)
//   svc.contentUrl("/bytes/1000?drop=500")
//   svc.inspect("/reports").body                 // JSON text from the inspection API
//
// Needs ZEMYO_BUILD_DIR (set by zemyo_test) and a built zemyo-service.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace testsupport {

struct PlainHttpResult {
  int status = 0;  // 0: no answer (connection failed or closed before a status line)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string raw;  // everything received
};

// A blocking HTTP/1.1 exchange over plain TCP on loopback ("Connection: close", body read to the
// end of the connection). Enough for the inspection API and raw content checks.
inline PlainHttpResult plainHttp(std::uint16_t port, const std::string& method, const std::string& target,
                                 const std::string& body = {}, const std::string& extraHeaders = {},
                                 int timeoutSeconds = 30) {
  PlainHttpResult result;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return result;
  timeval tv{timeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return result;
  }
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nConnection: close\r\n" + extraHeaders;
  if (!body.empty() || method == "POST") {
    request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  }
  request += "\r\n" + body;
  size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    result.raw.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  auto headerEnd = result.raw.find("\r\n\r\n");
  if (result.raw.compare(0, 9, "HTTP/1.1 ") != 0 || headerEnd == std::string::npos) return result;
  result.status = std::atoi(result.raw.c_str() + 9);
  std::istringstream lines(result.raw.substr(0, headerEnd));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    result.headers[name] = value;
  }
  result.body = result.raw.substr(headerEnd + 4);
  return result;
}

class ServiceFixture {
public:
  struct Options {
    std::vector<std::string> extraArgs;  // e.g. {"--fault", "drop=1000"}
    std::string catalogueDir;            // empty: the build's shared catalogue
    std::string secret = "test-session-secret";
    int readySeconds = 120;              // the first start of a build draws the pictures
  };

  ServiceFixture() : ServiceFixture(Options{}) {}
  explicit ServiceFixture(Options options) : options_(std::move(options)) { start(); }
  ~ServiceFixture() { stop(); }
  ServiceFixture(const ServiceFixture&) = delete;
  ServiceFixture& operator=(const ServiceFixture&) = delete;

  static std::string binaryPath() { return std::string(ZEMYO_BUILD_DIR) + "/service/zemyo-service"; }
  static std::string sharedCatalogue() { return std::string(ZEMYO_BUILD_DIR) + "/service-catalogue"; }

  bool ok() const { return ready_; }
  const std::string& error() const { return error_; }

  std::uint16_t apiPort() const { return port("api"); }
  std::uint16_t imagePort() const { return port("image"); }
  std::uint16_t downloadPort() const { return port("download"); }
  std::uint16_t contentPort() const { return port("content"); }
  std::uint16_t inspectPort() const { return port("inspect"); }
  std::uint16_t webPort() const { return port("web"); }

  // "127.0.0.1:port": the form of the ApiHost / ImageHost / DownloadHost settings.
  std::string apiHost() const { return value("api"); }
  std::string imageHost() const { return value("image"); }
  std::string downloadHost() const { return value("download"); }
  std::string contentHost() const { return value("content"); }
  std::string inspectHost() const { return value("inspect"); }
  std::string webHost() const { return value("web"); }  // the WebHost setting: the catalogue pages

  std::string apiUrl(const std::string& path = "") const { return "https://" + apiHost() + path; }
  std::string imageUrl(const std::string& path = "") const { return "https://" + imageHost() + path; }
  std::string downloadUrl(const std::string& path = "") const { return "http://" + downloadHost() + path; }
  std::string contentUrl(const std::string& path = "") const { return "http://" + contentHost() + path; }
  std::string inspectUrl(const std::string& path = "") const { return "http://" + inspectHost() + path; }
  std::string webUrl(const std::string& path = "") const { return "https://" + webHost() + path; }

  std::string caFile() const { return value("ca"); }
  std::string dataDir() const { return data_.path(); }
  // The public key of the service's update archives (the UpdateKeyFile setting).
  std::string updateKeyFile() const { return value("update_key"); }
  std::string catalogueDir() const { return value("catalogue"); }
  const std::string& secret() const { return options_.secret; }
  // What the service wrote to its standard error (start-up text and complaints).
  std::string log() const { return data_.read("stderr.txt"); }

  // The inspection API: GET or POST a path, e.g. inspect("/reports"), inspectPost("/faults", "drop=10").
  PlainHttpResult inspect(const std::string& path) const { return plainHttp(inspectPort(), "GET", path); }
  PlainHttpResult inspectPost(const std::string& path, const std::string& body = {}) const {
    return plainHttp(inspectPort(), "POST", path, body);
  }
  bool reset() const { return inspectPost("/reset").status == 200; }
  // Encodes song files before a test streams them (the first encoding of a song takes seconds;
  // later fixtures of the build find it made). Formats: "320.mp3", "192.mp3", "flac", "preview.mp3".
  bool prepareSongs(const std::string& commaSeparatedIds, const std::string& formats = "320.mp3") const {
    return inspectPost("/prepare", "songs=" + commaSeparatedIds + "&formats=" + formats).status == 200;
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

private:
  void start() {
    if (data_.path().empty()) {
      error_ = "no temporary folder";
      return;
    }
    const std::string catalogue = options_.catalogueDir.empty() ? sharedCatalogue() : options_.catalogueDir;
    std::vector<std::string> args = {binaryPath(), "--data", data_.path() + "/data", "--catalogue", catalogue,
                                     "--secret", options_.secret};
    for (const auto& a : options_.extraArgs) args.push_back(a);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = data_.file("stdout.txt"), err = data_.file("stderr.txt");
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      pid_ = -1;
      error_ = "cannot start " + binaryPath() + ": " + std::strerror(rc);
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options_.readySeconds);
    while (std::chrono::steady_clock::now() < deadline) {
      std::string text = data_.read("stdout.txt");
      auto pos = text.find("zemyo-service ready ");
      if (pos != std::string::npos && text.find('\n', pos) != std::string::npos) {
        parseReady(text.substr(pos, text.find('\n', pos) - pos));
        ready_ = true;
        return;
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        error_ = "zemyo-service ended before it was ready: " + data_.read("stderr.txt");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error_ = "zemyo-service not ready in time: " + data_.read("stderr.txt");
    stop();
  }

  void parseReady(const std::string& line) {
    std::istringstream in(line);
    std::string item;
    while (in >> item) {
      auto eq = item.find('=');
      if (eq != std::string::npos) values_[item.substr(0, eq)] = item.substr(eq + 1);
    }
  }

  std::string value(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
  }

  std::uint16_t port(const std::string& key) const {
    std::string v = value(key);
    auto colon = v.rfind(':');
    return colon == std::string::npos ? 0 : static_cast<std::uint16_t>(std::atoi(v.c_str() + colon + 1));
  }

  Options options_;
  TempDir data_;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::string error_;
  std::map<std::string, std::string> values_;
};

}  // namespace testsupport
