#pragma once
// The reference service in-process, once per test program, on the build's shared catalogue (the
// songs are encoded once per build), with the I/O service running and the player's settings
// pointed at it by reset(). Needs the libraries net_api and zemyo_service_lib.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "net/api/api_test_support.h"
#include "net/io_service_pool.h"
#include "service/api_host.h"
#include "service/catalogue.h"
#include "service/service.h"
#include "settings/global.h"
#include "support/temp_dir.h"

namespace testsupport {

class InProcessService {
public:
  static InProcessService& shared() {
    static InProcessService env;
    return env;
  }

  service::Service& service() { return *service_; }

  void reset() {
    std::string error;
    ASSERT_TRUE(service_->reset(error)) << error;
    auto& g = Global::instance();
    const std::string host = "127.0.0.1:";
    g.apiHost_ = host + std::to_string(service_->apiPort());
    g.downloadHost_ = host + std::to_string(service_->downloadPort());
    g.webHost_ = host + std::to_string(service_->inspectPort());
    g.caFile_ = service_->tlsFiles().caCert;
    g.sessionKeySecret_ = service_->config().sessionSecret;
  }

  // The bytes the service hands out for a song at 320 kbit/s.
  std::string songBytes(const std::string& id) {
    std::string error;
    const auto* song = service_->catalogue().song(id);
    if (!song) return {};
    const std::string path = service_->catalogue().songFile(*song, service::AudioFormat::Mp3_320, error);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string title(const std::string& id) { return service_->catalogue().song(id)->title; }

private:
  InProcessService() {
    IoServicePool::instance().initialize();
    IoServicePool::instance().start();
    service::ServiceConfig config;
    config.dataDir = dir_.path() + "/service";
    config.catalogueDir = std::string(ZEMYO_BUILD_DIR) + "/service-catalogue";
    service_ = std::make_unique<service::Service>(config);
    std::string error;
    if (!service_->start(error)) {
      ADD_FAILURE() << "the reference service did not start: " << error;
      std::abort();
    }
  }

  testsupport::TempDir dir_;
  std::unique_ptr<service::Service> service_;
};

// Every file below `root`, relative to it, leaving out nothing (hidden files too).
inline std::set<std::string> filesBelow(const std::string& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    if (it->is_regular_file()) out.insert(std::filesystem::relative(it->path(), root).string());
  }
  return out;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testsupport
