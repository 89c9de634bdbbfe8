#pragma once
// The body of a service request: the common parameters in their fixed order, then the request's
// own parameters, every value converted to CP949 and percent-encoded.
#include <string>
#include <string_view>

#include "net/api_endpoints.h"

namespace net {

// The version of the running program, as its file carries it.
std::string playerVersion();
// The operating system's version as "major.minor" (the kernel's).
std::string osVersion();

struct CommonParameters {
  std::string apvn;   // the player's version
  std::string ovn;    // the operating system's version
  std::string uxslk;  // session key, empty for a guest
  std::string unm;    // member number

  // This program, this system, the current session (the key only when asked for).
  static CommonParameters current(bool withSessionKey = true);
};

class ApiRequest {
public:
  // "svc=WA&apvn=..&ovn=.." then "&uxslk=.." and "&unm=.." when asked for.
  ApiRequest(const CommonParameters& common, bool withSessionKey, bool withMemberNumber);
  // The common parameters the endpoint takes, for the current session.
  explicit ApiRequest(const ApiEndpoint& endpoint);
  ApiRequest(const ApiEndpoint& endpoint, const CommonParameters& common);

  // "&key=" + the encoded value.
  ApiRequest& add(std::string_view key, std::string_view value);
  // A fixed part written as it is, e.g. "&cdn=http".
  ApiRequest& addLiteral(std::string_view text);

  const std::string& body() const { return body_; }

private:
  std::string body_;
};

}  // namespace net
