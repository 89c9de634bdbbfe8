/*
 * Builds and runs the service. start() prepares the data folder, TLS files, session secret,
 * catalogue and member store, then builds the hosts over them, one HTTP server per host, and
 * optionally a thread that makes song files in advance. The hosts are given references to the
 * catalogue, member store, recorder and faults owned here, so those are made first. stop() ends
 * the warmer before the servers and checks each pointer, so it also works after a partial start;
 * reset() returns recorded traffic, faults and members to their starting state.
 */
#include "service/service.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "service/api_host.h"
#include "service/download_host.h"
#include "service/image_host.h"
#include "service/inspect_host.h"
#include "service/member_store.h"
#include "service/update_archives.h"
#include "service/web_host.h"

namespace service {

Service::Service(ServiceConfig config)
    : config_(std::move(config)), tlsContext_(boost::asio::ssl::context::tls_server) {}

Service::~Service() { stop(); }

bool Service::prepareSecret(std::string& error) {
  // A secret given in the configuration wins, and no file is read or written.
  if (!config_.sessionSecret.empty()) return true;
  secretInFile_ = true;
  const std::string path = secretFile();
  std::ifstream in(path);
  // A non-empty first line in the file is reused, so sessions keep the same secret across restarts
  // over one data folder.
  if (in && std::getline(in, config_.sessionSecret) && !config_.sessionSecret.empty()) return true;
  // No built-in secret: a fresh random one per data folder, readable only by its owner.
  config_.sessionSecret = randomHex(24);
  std::ofstream out(path, std::ios::trunc);
  ::chmod(path.c_str(), 0600);
  out << config_.sessionSecret << "\n";
  // On a failed write the generated secret still stays in config_, but start() stops.
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool Service::start(std::string& error) {
  std::error_code ec;
  // Making the uploads folder also makes the data folder itself.
  std::filesystem::create_directories(config_.dataDir + "/uploads", ec);
  if (ec) {
    error = "cannot make the data folder " + config_.dataDir + ": " + ec.message();
    return false;
  }
  // The TLS files must exist before the context that loads them is configured.
  if (!ensureTlsFiles(config_.dataDir + "/tls", tls_, error)) return false;
  if (!configureServerContext(tlsContext_, tls_, error)) return false;
  if (!prepareSecret(error)) return false;

  catalogue_ = std::make_unique<Catalogue>(config_.catalogueDir);
  if (!catalogue_->prepare(error)) return false;
  if (config_.pregenerate && !catalogue_->pregenerate(error)) return false;

  members_ = std::make_unique<MemberStore>(config_.dataDir + "/state.db", config_.members);
  if (!members_->open(error)) return false;
  // Also reapplied by reset(), after the faults are cleared.
  faults_.setRunWide(config_.fault);

  api_ = std::make_unique<ApiHost>(*this);
  images_ = std::make_unique<ImageHost>(*catalogue_);
  content_ = std::make_unique<ContentHost>(*catalogue_, recorder_, faults_);
  updates_ = std::make_unique<UpdateArchives>(config_.dataDir, config_.updateFolder);
  if (!updates_->prepare(error)) return false;
  downloads_ = std::make_unique<DownloadHost>(*catalogue_, members_.get(), content_.get(), updates_.get());
  inspect_ = std::make_unique<InspectHost>(*this);
  web_ = std::make_unique<WebHost>(*catalogue_, *members_);

  // Each server shares the one TLS context, or gets none for plain HTTP.
  auto make = [&](const char* name, std::uint16_t port, bool tls, std::size_t limit, HttpHandler handler) {
    HttpServer::Options o;
    o.name = name;
    o.bindAddress = config_.bindAddress;
    o.port = port;
    o.tls = tls ? &tlsContext_ : nullptr;
    o.bodyLimit = limit;
    o.idleSeconds = config_.idleSeconds;
    return std::make_unique<HttpServer>(o, std::move(handler));
  };
  // The API takes crash-log uploads; the others only small forms.
  apiServer_ = make("api", config_.apiPort, true, config_.uploadLimit + 64 * 1024,
                    [this](const HttpRequest& r, HttpExchange& e) { api_->handle(r, e); });
  imageServer_ = make("image", config_.imagePort, true, 64 * 1024,
                      [this](const HttpRequest& r, HttpExchange& e) { images_->handle(r, e); });
  downloadServer_ = make("download", config_.downloadPort, false, 64 * 1024,
                         [this](const HttpRequest& r, HttpExchange& e) { downloads_->handle(r, e); });
  contentServer_ = make("content", config_.contentPort, false, 64 * 1024,
                        [this](const HttpRequest& r, HttpExchange& e) { content_->handle(r, e); });
  // The inspection API accepts bodies up to 1 MiB.
  inspectServer_ = make("inspect", config_.inspectPort, false, 1 << 20,
                        [this](const HttpRequest& r, HttpExchange& e) { inspect_->handle(r, e); });
  webServer_ = make("web", config_.webPort, true, 64 * 1024,
                    [this](const HttpRequest& r, HttpExchange& e) { web_->handle(r, e); });
  for (auto* server : {apiServer_.get(), imageServer_.get(), downloadServer_.get(), contentServer_.get(),
                       inspectServer_.get(), webServer_.get()}) {
    // On the first failure every server, including those already started, is stopped.
    if (!server->start(error)) {
      stop();
      return false;
    }
  }
  if (config_.warm) {
    warmer_ = std::thread([this] {
      // Longest first: a short song is made on its first request well within a player's answer
      // limit, a long one is not, so the long ones must be ready before anyone asks for them.
      std::vector<const Song*> order;
      for (const auto& song : catalogue_->songs()) order.push_back(&song);
      // stable_sort keeps catalogue order among songs of equal length.
      std::stable_sort(order.begin(), order.end(),
                       [](const Song* a, const Song* b) { return a->durationSeconds > b->durationSeconds; });
      std::string ignored;
      // Each format is one full pass over all songs, longest first, before the next format starts.
      for (auto format : {AudioFormat::Mp3_320, AudioFormat::Preview, AudioFormat::Mp3_192})
        for (const Song* song : order) {
          // Checked before each song, so stop() waits at most for the song in progress; the flag
          // is also handed to songFile.
          if (stopWarming_) return;
          // Errors are discarded and warming moves on to the next song.
          catalogue_->songFile(*song, format, ignored, &stopWarming_);
        }
    });
  }
  return true;
}

void Service::stop() {
  // Set before joining so the thread leaves at its next check instead of finishing every song.
  stopWarming_ = true;
  if (warmer_.joinable()) warmer_.join();
  for (auto* server : {apiServer_.get(), imageServer_.get(), downloadServer_.get(), contentServer_.get(),
                       inspectServer_.get(), webServer_.get()})
    if (server) server->stop();
}

// Each port reads 0 when its server was never made.
std::uint16_t Service::apiPort() const { return apiServer_ ? apiServer_->port() : 0; }
std::uint16_t Service::imagePort() const { return imageServer_ ? imageServer_->port() : 0; }
std::uint16_t Service::downloadPort() const { return downloadServer_ ? downloadServer_->port() : 0; }
std::uint16_t Service::contentPort() const { return contentServer_ ? contentServer_->port() : 0; }
std::uint16_t Service::inspectPort() const { return inspectServer_ ? inspectServer_->port() : 0; }
std::uint16_t Service::webPort() const { return webServer_ ? webServer_->port() : 0; }

std::string Service::readyLine() const {
  auto host = [&](std::uint16_t port) {
    const std::string& a = config_.bindAddress;
    // An IPv6 address is bracketed: "::1" with port 8443 gives "[::1]:8443".
    return (a.find(':') != std::string::npos ? "[" + a + "]" : a) + ":" + std::to_string(port);
  };
  // secret_file is empty when the secret came from the configuration; update_key is empty before
  // the update archives exist.
  return "zemyo-service ready api=" + host(apiPort()) + " image=" + host(imagePort()) +
         " download=" + host(downloadPort()) + " content=" + host(contentPort()) + " inspect=" + host(inspectPort()) + " web=" + host(webPort()) +
         " ca=" + tls_.caCert + " data=" + config_.dataDir + " catalogue=" + config_.catalogueDir +
         " secret_file=" + (secretInFile_ ? secretFile() : std::string()) +
         " update_key=" + (updates_ ? updates_->publicKeyFile() : std::string());
}

std::string Service::describe() const {
  // Pads each key to 12 columns; "API" is followed by nine spaces.
  auto line = [](const std::string& k, const std::string& v) { return "  " + k + std::string(12 - k.size(), ' ') + v + "\n"; };
  const std::string a = config_.bindAddress;
  return "Zemyo reference service\n" + line("API", "https://" + a + ":" + std::to_string(apiPort())) +
         line("images", "https://" + a + ":" + std::to_string(imagePort())) +
         line("downloads", "http://" + a + ":" + std::to_string(downloadPort())) +
         line("content", "http://" + a + ":" + std::to_string(contentPort())) +
         line("inspection", "http://" + a + ":" + std::to_string(inspectPort())) +
         line("web pages", "https://" + a + ":" + std::to_string(webPort()) + "/pcplayer") + line("CA file", tls_.caCert) +
         line("data", config_.dataDir) + line("catalogue", config_.catalogueDir) +
         line("secret", secretInFile_ ? secretFile() : "(given in the configuration)");
}

bool Service::reset(std::string& error) {
  recorder_.clear();
  faults_.reset();
  // The run-wide fault is set again after the reset, so the fault state matches a fresh start.
  faults_.setRunWide(config_.fault);
  if (api_) api_->reset();
  // Assumes start() got far enough to create the member store.
  return members_->reset(error);
}

}  // namespace service
