#pragma once
// The service's configuration: command line over an optional config file over defaults.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/fault_plan.h"

namespace service {

struct MemberSeed {
  std::string id;
  std::string password;
  std::string flags;  // comma-separated: adult, minor, withdrawn, unconfirmed, notice=TEXT, pwchange, abuse=N, noplan, counted=N
};

struct ServiceConfig {
  std::string bindAddress = "127.0.0.1";
  std::uint16_t apiPort = 0;  // 0: a free port, printed at start
  std::uint16_t imagePort = 0;
  std::uint16_t downloadPort = 0;
  std::uint16_t contentPort = 0;
  std::uint16_t inspectPort = 0;
  std::uint16_t webPort = 0;
  std::string dataDir;       // state, certificates, uploads
  std::string catalogueDir;  // demo catalogue; default <data>/catalogue
  std::string sessionSecret;  // empty: a random one kept in <data>/session-secret
  int keyWindowMinutes = 5;     // how far a session key's time may be from now
  int otherDeviceMinutes = 3;   // a stream from another client this recent asks to take over
  std::optional<FaultPlan> fault;  // run-wide content fault
  std::size_t uploadLimit = 8u << 20;
  int idleSeconds = 60;  // a connection without a whole request for this long is closed
  bool pregenerate = false;
  bool warm = false;  // encode the streamed songs in the background after start
  std::string updateVersion;  // non-empty: the update check announces this version
  std::string updateFolder;   // the files of the announced archive (empty: a notice file)
  std::vector<MemberSeed> members;  // added to (or replacing the password of) the demo members
  std::string configFile;
};

// Fills `config` from argv. Returns 0 to go on, 1 when --help was printed, -1 on an error (with
// a message in `error`).
int parseCommandLine(int argc, char** argv, ServiceConfig& config, std::string& error);
bool loadConfigFile(const std::string& path, ServiceConfig& config, std::string& error);
std::string usageText();

}  // namespace service
