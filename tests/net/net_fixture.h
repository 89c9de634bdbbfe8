#pragma once
// Shared pieces of the network tests: certificates made by the test, the application log captured
// into a private file, and recorders that keep the events they receive in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "settings/global.h"
#include "net/io_service_pool.h"
#include "support/temp_dir.h"
#include "vexil/log.h"

namespace nettest {

// A certificate for 127.0.0.1 and localhost signed by its own test CA, plus a self-signed one
// nobody trusts and one of the CA issued for another name.
struct TlsMaterial {
  testsupport::TempDir dir;
  std::string caCert, serverCert, serverKey, strangerCert, strangerKey, otherNameCert, otherNameKey;

  TlsMaterial() {
    auto f = [&](const char* n) { return dir.file(n); };
    caCert = f("ca.pem");
    serverCert = f("server.pem");
    serverKey = f("server.key");
    strangerCert = f("stranger.pem");
    strangerKey = f("stranger.key");
    otherNameCert = f("other.pem");
    otherNameKey = f("other.key");
    const std::string d = dir.path();
    const std::string script =
        "set -e; cd '" + d + "';"
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=Test CA' "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null;"
        "sign() { openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout $1.key -out $1.csr -subj \"/CN=$2\" 2>/dev/null;"
        " printf 'subjectAltName=%s\\n' \"$3\" > $1.ext;"
        " openssl x509 -req -in $1.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out $1.pem -days 2 "
        "-extfile $1.ext 2>/dev/null; };"
        "sign server localhost 'DNS:localhost,IP:127.0.0.1';"
        "sign other elsewhere 'DNS:elsewhere.example';"
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout stranger.key -out stranger.pem -days 2 "
        "-subj '/CN=localhost' -addext 'subjectAltName=DNS:localhost,IP:127.0.0.1' 2>/dev/null";
    if (std::system(("bash -c \"" + escape(script) + "\"").c_str()) != 0) ADD_FAILURE() << "openssl failed";
  }

  static const TlsMaterial& shared() {
    static TlsMaterial m;
    return m;
  }

private:
  static std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '"' || c == '\\' || c == '$') out.push_back('\\');
      out.push_back(c);
    }
    return out;
  }
};

// The application log, written to a private file while the object lives.
class LogCapture {
public:
  LogCapture() {
    enabled_ = true;
    vexil::Log::instance().setPath(dir_.file("app.log"));
    vexil::Log::instance().setEnabledFlag(&enabled_);
  }
  ~LogCapture() {
    vexil::Log::instance().setEnabledFlag(nullptr);
    vexil::Log::instance().setPath("");
  }
  std::string text() const { return dir_.read("app.log"); }
  bool contains(const std::string& s) const { return text().find(s) != std::string::npos; }

private:
  testsupport::TempDir dir_;
  std::atomic<bool> enabled_{false};
};

// Ordered event lines with a wait for a condition on them.
class EventLog {
public:
  void add(std::string line) {
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
    }
    cv_.notify_all();
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool waitFor(const std::function<bool(const std::vector<std::string>&)>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return done(lines_); });
  }
  bool waitForLine(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return waitFor([&](const auto& ls) { return std::find(ls.begin(), ls.end(), line) != ls.end(); }, timeout);
  }
  int count(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
  }

private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

// Starts the process-wide I/O service once for the whole test program.
inline void startIoService() {
  auto& pool = IoServicePool::instance();
  pool.initialize();
  pool.start();
}

// Points the settings' CA file at `path` for the life of the object.
class TrustedCa {
public:
  explicit TrustedCa(const std::string& path) : old_(Global::instance().caFile_) { Global::instance().caFile_ = path; }
  ~TrustedCa() { Global::instance().caFile_ = old_; }

private:
  std::string old_;
};

}  // namespace nettest
