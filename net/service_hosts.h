#pragma once
// The four hosts of the service, from the settings. A host may carry ":port" (a local service
// cannot listen on 443); the schemes are fixed.
#include <string>
#include <string_view>

namespace net {

struct HostPort {
  std::string host;  // without brackets for an IPv6 literal
  std::string port;
};

// Splits "name", "name:port", "[v6]" or "[v6]:port"; `defaultPort` when none is given.
HostPort splitHostPort(std::string_view hostWithPort, std::string_view defaultPort);

struct ServiceHosts {
  std::string api;       // https: JSON requests and the crash-log upload
  std::string web;       // https: the catalogue pages (they drive the player); also the Referer
  std::string image;     // https: relative picture paths
  std::string download;  // http: lyrics and download files

  // The hosts as the settings hold them now.
  static ServiceHosts current();

  std::string apiUrl(std::string_view path) const { return "https://" + api + std::string(path); }
  std::string webUrl(std::string_view path) const { return "https://" + web + std::string(path); }
  std::string imageUrl(std::string_view path) const { return "https://" + image + std::string(path); }
  std::string downloadUrl(std::string_view path) const { return "http://" + download + std::string(path); }
  // The player's home page in the embedded browser.
  std::string homePageUrl() const { return webUrl("/pcplayer"); }
  // Where the crash-log upload connects: the API host at its configured port, 443 by default.
  HostPort apiEndpoint() const { return splitHostPort(api, "443"); }
};

}  // namespace net
