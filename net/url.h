#pragma once
// Splits an http or https URL into what an HTTPSession needs: TLS or not, host, port and the
// path with its query.
#include <optional>
#include <string>
#include <string_view>

namespace net {

struct Url {
  bool tls = false;
  std::string host;          // without brackets for an IPv6 literal
  std::string port;          // "80" or "443" when the URL names none
  std::string pathAndQuery;  // "/" when the URL has no path
};

// nullopt for another scheme or an empty host.
std::optional<Url> parseUrl(std::string_view url);

}  // namespace net
