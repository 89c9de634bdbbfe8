#pragma once
// The reference service started in-process for the flow tests, once per test program, with the
// player's settings pointed at it (hosts with their ports, its CA, its session-key secret). Each
// test starts from a fresh service state and reads what the service recorded.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "settings/global.h"
#include "service/service.h"
#include "support/temp_dir.h"

namespace flowtest {

// One API request as the service recorded it.
struct Recorded {
  std::string path;
  std::string member;  // Uno of a valid session key, empty for a guest
  std::string code;
  std::string body;
  std::vector<std::pair<std::string, std::string>> fields;

  std::string field(const std::string& key) const {
    for (const auto& [k, v] : fields)
      if (k == key) return v;
    return "<none>";
  }
  bool has(const std::string& key) const { return field(key) != "<none>"; }
};

class ServiceEnv {
public:
  static ServiceEnv& shared() {
    static ServiceEnv env;
    return env;
  }

  service::Service& service() { return *service_; }
  std::string apiHost() const { return "127.0.0.1:" + std::to_string(service_->apiPort()); }

  // Fresh members, records and sessions; the settings pointed at the service again.
  void reset() {
    std::string error;
    ASSERT_TRUE(service_->reset(error)) << error;
    pointSettingsAtService();
  }

  void pointSettingsAtService() {
    auto& g = Global::instance();
    const std::string host = "127.0.0.1:";
    g.apiHost_ = host + std::to_string(service_->apiPort());
    g.imageHost_ = host + std::to_string(service_->imagePort());
    g.downloadHost_ = host + std::to_string(service_->downloadPort());
    g.webHost_ = host + std::to_string(service_->webPort());
    g.caFile_ = service_->tlsFiles().caCert;
    g.sessionKeySecret_ = service_->config().sessionSecret;
  }

  std::vector<Recorded> requests(const std::string& path = {}) { return parse(service_->recorder().requestsJson(path).dump()); }
  std::vector<Recorded> reports() { return parse(service_->recorder().reportsJson().dump()); }
  std::vector<Recorded> stats() { return parse(service_->recorder().statsJson().dump()); }

  // Waits (up to `seconds`) until the service has recorded `count` play reports.
  std::vector<Recorded> waitForReports(std::size_t count, int seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      auto r = reports();
      if (r.size() >= count || std::chrono::steady_clock::now() > until) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

private:
  ServiceEnv() {
    service::ServiceConfig config;
    config.dataDir = dir_.path() + "/service";
    service_ = std::make_unique<service::Service>(config);
    std::string error;
    if (!service_->start(error)) {
      ADD_FAILURE() << "the reference service did not start: " << error;
      std::abort();
    }
    pointSettingsAtService();
  }

  static std::vector<Recorded> parse(const std::string& json) {
    std::vector<Recorded> out;
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    if (!doc.IsArray()) return out;
    for (const auto& r : doc.GetArray()) {
      Recorded rec;
      rec.path = r["path"].GetString();
      rec.member = r["member"].GetString();
      rec.code = r["code"].GetString();
      rec.body = r["body"].GetString();
      for (const auto& f : r["fields"].GetObject()) rec.fields.emplace_back(f.name.GetString(), f.value.GetString());
      out.push_back(std::move(rec));
    }
    return out;
  }

  testsupport::TempDir dir_;
  std::unique_ptr<service::Service> service_;
};

inline std::vector<std::string> paths(const std::vector<Recorded>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.path);
  return out;
}

}  // namespace flowtest
