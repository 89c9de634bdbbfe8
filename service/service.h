#pragma once
// The whole reference service: configuration, certificates, catalogue, state and the five hosts.
#include <boost/asio/ssl/context.hpp>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "service/catalogue.h"
#include "service/config.h"
#include "service/content_host.h"
#include "service/http_server.h"
#include "service/recorder.h"
#include "service/tls_setup.h"

namespace service {

class ApiHost;
class DownloadHost;
class UpdateArchives;
class ImageHost;
class InspectHost;
class MemberStore;
class WebHost;

class Service {
public:
  explicit Service(ServiceConfig config);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Prepares the data folder (certificates, secret, state, catalogue) and starts every host.
  bool start(std::string& error);
  void stop();

  // The machine-readable line printed at start.
  std::string readyLine() const;
  std::string describe() const;  // the same for people, one item per line

  const ServiceConfig& config() const { return config_; }
  const TlsFiles& tlsFiles() const { return tls_; }
  std::string secretFile() const { return config_.dataDir + "/session-secret"; }
  std::uint16_t apiPort() const;
  std::uint16_t imagePort() const;
  std::uint16_t downloadPort() const;
  std::uint16_t contentPort() const;
  std::uint16_t inspectPort() const;
  std::uint16_t webPort() const;

  Recorder& recorder() { return recorder_; }
  FaultSettings& faults() { return faults_; }
  Catalogue& catalogue() { return *catalogue_; }
  MemberStore& members() { return *members_; }
  ApiHost& api() { return *api_; }
  // Back to the state of a fresh start: records, faults, sessions, counters, members' data.
  bool reset(std::string& error);

private:
  bool prepareSecret(std::string& error);

  ServiceConfig config_;
  bool secretInFile_ = false;
  TlsFiles tls_;
  boost::asio::ssl::context tlsContext_;
  Recorder recorder_;
  FaultSettings faults_;
  std::unique_ptr<Catalogue> catalogue_;
  std::unique_ptr<MemberStore> members_;
  std::unique_ptr<ApiHost> api_;
  std::unique_ptr<ImageHost> images_;
  std::unique_ptr<DownloadHost> downloads_;
  std::unique_ptr<UpdateArchives> updates_;
  std::unique_ptr<ContentHost> content_;
  std::unique_ptr<InspectHost> inspect_;
  std::unique_ptr<WebHost> web_;
  std::unique_ptr<HttpServer> apiServer_, imageServer_, downloadServer_, contentServer_, inspectServer_;
  std::unique_ptr<HttpServer> webServer_;  // the catalogue pages, HTTPS
  std::thread warmer_;
  std::atomic<bool> stopWarming_{false};
};

}  // namespace service
