/*
 * Builds the form body of a service request in one string. The constructor writes "svc=WA", the
 * player and system versions, and then the session key and member number when the endpoint takes
 * them. Each add then appends one encoded pair, and addLiteral appends text exactly as given.
 */
#include "net/api_request.h"

#include "net/session_key.h"
#include "net/value_encoding.h"
#include "platform/system_info.h"
#include "platform/version.h"

namespace net {

std::string playerVersion() {
  // The lambda runs once per process. An empty version read from the running executable falls back
  // to the built-in ZEMYO_VERSION.
  static const std::string version = [] {
    std::string v = platform::readFileVersion("/proc/self/exe");
    return v.empty() ? std::string(ZEMYO_VERSION) : v;
  }();
  return version;
}

std::string osVersion() { return platform::osVersion(); }

CommonParameters CommonParameters::current(bool withSessionKey) {
  const SessionValues session = currentSessionValues();
  CommonParameters p;
  p.apvn = playerVersion();
  p.ovn = osVersion();
  // unm is filled either way; only the ApiRequest constructor decides whether it goes into the
  // body.
  if (withSessionKey) p.uxslk = getUxslk();
  p.unm = session.uno;
  return p;
}

ApiRequest::ApiRequest(const CommonParameters& common, bool withSessionKey, bool withMemberNumber) {
  body_ = "svc=WA&apvn=" + encodeValue(common.apvn) + "&ovn=" + encodeValue(common.ovn);
  if (withSessionKey) body_ += "&uxslk=" + encodeValue(common.uxslk);
  if (withMemberNumber) body_ += "&unm=" + encodeValue(common.unm);
}

// endpoint.sessionKey decides both whether the key is fetched and whether it is written, so the
// two always agree.
ApiRequest::ApiRequest(const ApiEndpoint& endpoint)
    : ApiRequest(endpoint, CommonParameters::current(endpoint.sessionKey)) {}

ApiRequest::ApiRequest(const ApiEndpoint& endpoint, const CommonParameters& common)
    : ApiRequest(common, endpoint.sessionKey, endpoint.memberNumber) {}

ApiRequest& ApiRequest::add(std::string_view key, std::string_view value) {
  body_ += '&';
  body_ += key;
  body_ += '=';
  body_ += encodeValue(value);
  return *this;
}

// Nothing is encoded or separated here, so the text must bring its own leading "&".
ApiRequest& ApiRequest::addLiteral(std::string_view text) {
  body_ += text;
  return *this;
}

}  // namespace net
