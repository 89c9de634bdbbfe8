/*
 * Parses an http or https URL by hand into a TLS flag, host, port and path, without
 * percent-decoding anything.
 */
#include "net/url.h"

#include "net/service_hosts.h"

namespace net {

std::optional<Url> parseUrl(std::string_view url) {
  Url out;
  std::string_view rest;
  if (url.substr(0, 7) == "http://") {
    rest = url.substr(7);
  } else if (url.substr(0, 8) == "https://") {
    out.tls = true;
    rest = url.substr(8);
  } else {
    return std::nullopt;
  }
  const auto slash = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (const auto hash = path.find('#'); hash != std::string_view::npos) path = path.substr(0, hash);
  const auto hp = splitHostPort(authority, out.tls ? "443" : "80");
  if (hp.host.empty()) return std::nullopt;
  out.host = hp.host;
  out.port = hp.port;
  // A path starting with the query gets a leading slash: "?q#f" has its fragment cut and becomes
  // "/?q", and no path at all becomes "/".
  out.pathAndQuery = path.empty() ? "/" : (path.front() == '?' ? "/" + std::string(path) : std::string(path));
  return out;
}

}  // namespace net
