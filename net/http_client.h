#pragma once
// The blocking request functions.
//
// httpPost: one form-encoded POST of a service request. 5 seconds per attempt, redirects not
// followed, up to three attempts (the third after a 1-second pause). Returns the server's status
// with its body in `response`, or 520 with an empty `response` when the service could not be
// reached at all. Any status is returned unchanged; callers decide what it means.
//
// httpGet: one GET (pictures, the updater archive). Redirects followed, no overall time-out, two
// attempts. `response` receives the body only when the status is 200; 520 when both attempts
// failed.
//
// Both verify the server's certificate chain and name against the system trust store plus the
// CA file from the settings, and speak only http and https.
#include <string>

int httpPost(const std::string& url, const std::string& body, std::string& response);
int httpGet(const std::string& url, std::string& response);

namespace net {
// The status for "the service could not be reached".
inline constexpr int kUnreachable = 520;
// Pause before the third attempt of httpPost.
inline constexpr int kPostRetryPauseMs = 1000;
inline constexpr long kPostTimeoutMs = 5000;
// Why the last httpPost or httpGet of this thread reached no server (empty when it got an answer):
// the transport's own words, e.g. "Could not resolve host: nowhere.test", for programs that show
// the cause of a failure.
std::string lastRequestError();
}  // namespace net
