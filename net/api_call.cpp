#include "net/api_call.h"

#include "net/http_client.h"
#include "net/service_hosts.h"
#include "vexil/log.h"

namespace net {

std::string endpointUrl(const ApiEndpoint& endpoint) {
  const auto hosts = ServiceHosts::current();
  return endpoint.host == ServiceHostKind::Download ? hosts.downloadUrl(endpoint.path) : hosts.apiUrl(endpoint.path);
}

std::string maskedBody(const std::string& body) {
  // uxx is the typed password, uxt the external account's token, uxslk the session key.
  return vexil::maskQueryValues(body, {"uxslk", "uxx", "uxt"});
}

void logRequest(const std::string& url, const std::string& body) {
  vexil::log("request : %s?%s", url.c_str(), maskedBody(body).c_str());
}

ApiResult callApi(const ApiEndpoint& endpoint, const ApiRequest& request) {
  ApiResult r;
  r.url = endpointUrl(endpoint);
  r.status = httpPost(r.url, request.body(), r.body);
  if (r.status != 200) return r;
  if (endpoint.shape == AnswerShape::StatusOnly) {
    r.success = true;
    return r;
  }
  r.parsed = r.answer.parse(r.body);
  r.parseError = r.answer.parseError();
  if (endpoint.shape == AnswerShape::Other) {
    // Plain text or an envelope of its own: read by the caller.
    r.success = true;
    return r;
  }
  if (!r.parsed) {
    vexil::log("URL=[%s], responce=[200], json parse error=%d", r.url.c_str(), r.parseError);
    return r;
  }
  r.code = r.answer.resultCode();
  r.success = isSuccessCode(r.code, endpoint);
  if (!r.success) vexil::log("URL=[%s], responce=[%s]", r.url.c_str(), r.code.c_str());
  return r;
}

}  // namespace net
