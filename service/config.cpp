/*
 * Builds a ServiceConfig from an optional "key = value" file and then the command line. Both
 * sources go through the one apply function, so they accept the same keys and values.
 * parseCommandLine scans argv twice: first only for --config, so the file's values land first,
 * then every option in order, so later ones overwrite earlier ones. Defaults for the data and
 * catalogue folders are filled only after both passes, so an explicit value wins. The first bad
 * setting stops parsing, with a message in `error`.
 */
#include "service/config.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace service {

namespace {

// An all-blank string gives an empty one; "  a b \r" gives "a b".
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Only a whole decimal up to 65535 passes: "8080" passes, while "80x", "-1", "" and "70000" fail.
// On failure `port` is left as it was.
bool parsePort(const std::string& text, std::uint16_t& port) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

// The whole text must be the number, and range checks are left to apply. With trailing text such
// as "5x", the 5 is already stored in `out` although the call reports failure.
bool parseInt(const std::string& text, int& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Takes the first two whitespace-separated words as id and password and keeps the trimmed rest as
// flags, so "ann pw adult,noplan" gives flags "adult,noplan".
bool parseMember(const std::string& text, MemberSeed& member) {
  std::istringstream in(text);
  in >> member.id >> member.password;
  std::getline(in, member.flags);
  member.flags = trim(member.flags);
  return !member.id.empty() && !member.password.empty();
}

// One "key = value" setting, from the file or from "--key value" on the command line.
bool apply(const std::string& key, const std::string& value, ServiceConfig& config, std::string& error) {
  // ok marks a value that failed to parse or is out of range; unknown keys and fault errors return
  // at once with their own message.
  bool ok = true;
  if (key == "bind") config.bindAddress = value;
  else if (key == "api-port") ok = parsePort(value, config.apiPort);
  else if (key == "image-port") ok = parsePort(value, config.imagePort);
  else if (key == "download-port") ok = parsePort(value, config.downloadPort);
  else if (key == "content-port") ok = parsePort(value, config.contentPort);
  else if (key == "inspect-port") ok = parsePort(value, config.inspectPort);
  else if (key == "web-port") ok = parsePort(value, config.webPort);
  else if (key == "data") config.dataDir = value;
  else if (key == "catalogue") config.catalogueDir = value;
  else if (key == "secret") config.sessionSecret = value;
  else if (key == "key-window") ok = parseInt(value, config.keyWindowMinutes) && config.keyWindowMinutes > 0;
  else if (key == "other-device-minutes") ok = parseInt(value, config.otherDeviceMinutes) && config.otherDeviceMinutes >= 0;
  else if (key == "update-version") config.updateVersion = value;
  else if (key == "update-folder") config.updateFolder = value;
  else if (key == "idle-seconds") ok = parseInt(value, config.idleSeconds) && config.idleSeconds > 0;
  else if (key == "upload-limit") {
    // Megabytes become bytes by the shift, so 8 gives 8388608; the bound of 1024 caps it at 1 GiB.
    int mb = 0;
    ok = parseInt(value, mb) && mb > 0 && mb <= 1024;
    config.uploadLimit = static_cast<std::size_t>(mb) << 20;
  } else if (key == "fault") {
    // FaultPlan::parse's own message is kept, prefixed with "fault: ", instead of the generic
    // bad-value text.
    std::string faultError;
    auto plan = FaultPlan::parse(value, faultError);
    if (!plan) {
      error = "fault: " + faultError;
      return false;
    }
    config.fault = *plan;
  } else if (key == "member") {
    // Each member setting appends, so the key may appear many times, in the file and on the
    // command line alike.
    MemberSeed m;
    ok = parseMember(value, m);
    if (ok) config.members.push_back(m);
  } else {
    error = "unknown setting '" + key + "'";
    return false;
  }
  if (!ok) error = "bad value for '" + key + "': '" + value + "'";
  return ok;
}

}  // namespace

std::string usageText() {
  return R"(Usage: zemyo-service [options]

The reference music service on loopback: API host (HTTPS), image host (HTTPS), download host
(HTTP), content host (HTTP) and the inspection API (HTTP), with a demo catalogue.

Options (each may also be written "key = value" in the config file):
  --config FILE            read settings from FILE first
  --data DIR               data folder (state, certificates, uploads)
                           default: $XDG_DATA_HOME/zemyo-service
  --catalogue DIR          demo catalogue folder, shareable between runs (default DATA/catalogue)
  --bind ADDRESS           address of every host (default 127.0.0.1)
  --api-port N             API host port; 0 (default) picks a free one
  --image-port N           image host port
  --download-port N        download host port
  --content-port N         content host port
  --inspect-port N         inspection API port
  --web-port N             web host port (the player's catalogue pages)
  --secret TEXT            session-key secret shared with the player
                           (default: a random one kept in DATA/session-secret)
  --key-window MIN         accepted distance of a session key's time from now (default 5)
  --other-device-minutes M a stream from another client within M minutes asks to take over (3)
  --fault QUERY            run-wide content fault, e.g. "drop=100000&times=1"
  --update-version V       announce V in the update check (default: no update)
  --update-folder DIR      the files of the announced archive (default: a notice file)
  --upload-limit MB        largest accepted crash-log upload (default 8)
  --idle-seconds S         close connections that send no whole request for S seconds (60)
  --member "ID PASSWORD [FLAGS]"  add a member; FLAGS comma-separated: adult, unconfirmed,
                           withdrawn, under14, notice=TEXT, pwchange, abuse=N, noplan, counted=N
  --pregenerate            encode every song now instead of on first request
  --warm                   start at once, and encode the streamed forms (320, 192, preview) in
                           the background, longest songs first, so the first play of a song
                           does not wait
  --help                   this text

At start one line on standard output tells where everything is:
  zemyo-service ready api=HOST:PORT image=... download=... content=... inspect=... ca=FILE data=DIR
)";
}

// Only the first '=' splits a line, so "fault = drop=100000&times=1" gives key "fault" and value
// "drop=100000&times=1". Lines starting with '[' are skipped like comments, so section headers are
// ignored. Errors carry the path and the 1-based line number.
bool loadConfigFile(const std::string& path, ServiceConfig& config, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read config file " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    line = trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) {
      error = path + ":" + std::to_string(number) + ": expected key = value";
      return false;
    }
    if (!apply(trim(line.substr(0, eq)), trim(line.substr(eq + 1)), config, error)) {
      error = path + ":" + std::to_string(number) + ": " + error;
      return false;
    }
  }
  return true;
}

int parseCommandLine(int argc, char** argv, ServiceConfig& config, std::string& error) {
  // The config file first, so the command line wins.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--config") {
      config.configFile = argv[i + 1];
      if (!loadConfigFile(config.configFile, config, error)) return -1;
    }
  }
  // --help or -h returns 1 at once, before any later argument is checked. Only --pregenerate and
  // --warm take no value; every other argument must start with "--" and be followed by a value.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return 1;
    if (arg == "--pregenerate") {
      config.pregenerate = true;
      continue;
    }
    if (arg == "--warm") {
      config.warm = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0 || i + 1 >= argc) {
      error = "unexpected argument '" + arg + "' (see --help)";
      return -1;
    }
    std::string value = argv[++i];
    // The file was already loaded in the first pass, so its value is skipped here and the file is
    // not read twice.
    if (arg == "--config") continue;
    if (!apply(arg.substr(2), value, config, error)) return -1;
  }
  // Uses $XDG_DATA_HOME when it is set and non-empty, otherwise $HOME/.local/share, otherwise
  // /tmp/.local/share, each followed by "/zemyo-service".
  if (config.dataDir.empty()) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string base = xdg && *xdg ? xdg : std::string(home ? home : "/tmp") + "/.local/share";
    config.dataDir = base + "/zemyo-service";
  }
  // Follows the final data folder, so giving --data alone moves the catalogue too.
  if (config.catalogueDir.empty()) config.catalogueDir = config.dataDir + "/catalogue";
  return 0;
}

}  // namespace service
