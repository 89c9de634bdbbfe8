#pragma once
// One service request from start to end: the URL from the endpoint and the settings, the POST,
// and the answer read by its result code. Blocks the calling thread (up to three attempts).
#include <string>

#include "net/api_answer.h"
#include "net/api_endpoints.h"
#include "net/api_request.h"

namespace net {

struct ApiResult {
  std::string url;
  int status = 0;          // HTTP status, 520 when the service could not be reached
  std::string body;        // the answer's text
  bool parsed = false;     // the body is a JSON object
  int parseError = 0;      // RapidJSON's error code when not parsed
  std::string code;        // the result code read from the answer
  bool success = false;    // status 200 and, where the endpoint answers JSON, a success code
  ApiAnswer answer;
};

// The endpoint's full URL: scheme and host from the settings, then the path.
std::string endpointUrl(const ApiEndpoint& endpoint);
// Writes "request : URL?BODY" to the log with the password, token and session key masked.
void logRequest(const std::string& url, const std::string& body);
// The body as it may appear in the log.
std::string maskedBody(const std::string& body);

// Posts the request and reads the answer. A status other than 200 is not parsed; a body that is
// not JSON logs "URL=[..], responce=[200], json parse error=N"; a code that is not success logs
// "URL=[..], responce=[CODE]".
ApiResult callApi(const ApiEndpoint& endpoint, const ApiRequest& request);

}  // namespace net
