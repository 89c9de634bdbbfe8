/*
 * Splits a configured host text into host and port, and copies the service hosts from the settings
 * anew on each current() call.
 */
#include "net/service_hosts.h"

#include "settings/global.h"

namespace net {

HostPort splitHostPort(std::string_view s, std::string_view defaultPort) {
  HostPort out;
  if (!s.empty() && s.front() == '[') {
    const auto close = s.find(']');
    if (close != std::string_view::npos) {
      out.host = std::string(s.substr(1, close - 1));
      const auto rest = s.substr(close + 1);
      // "[::1]:8443" gives host "::1" and port 8443; "[::1]" or "[::1]:" keep the default port.
      out.port = (rest.size() > 1 && rest.front() == ':') ? std::string(rest.substr(1)) : std::string(defaultPort);
      return out;
    }
  }
  const auto colon = s.rfind(':');
  // More than one colon without brackets is a bare IPv6 address, not a port.
  if (colon != std::string_view::npos && s.find(':') == colon && colon + 1 < s.size()) {
    out.host = std::string(s.substr(0, colon));
    out.port = std::string(s.substr(colon + 1));
  } else {
    out.host = std::string(s);
    out.port = std::string(defaultPort);
  }
  return out;
}

ServiceHosts ServiceHosts::current() {
  const auto& g = Global::instance();
  return ServiceHosts{g.apiHost_, g.webHost_, g.imageHost_, g.downloadHost_};
}

}  // namespace net
