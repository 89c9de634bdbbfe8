#pragma once
// The blocking request functions.
//
// httpPost: one form-encoded POST of a service request. 5 seconds per attempt, redirects not
// followed, up to three attempts (the third after a 1-second pause). Returns the server's status
// with its body in `response`, or 520 with an empty `response` when the service could not be
// reached at all. Any status is returned unchanged; callers decide what it means.
//
// httpGet: one GET (pictures, the updater archive). Redirects followed, two attempts, each with
// the connect and total time-outs of net/response_limits.h. `response` receives the body only
// when the status is 200; 520 when both attempts failed.
//
// Answers are bounded: a body past its cap (a service answer: kApiAnswerCap; a GET: kPictureCap
// unless the caller gives its own AnswerLimits) or a head past kHeadLineCap / kHeadCap fails the attempt with
// a log line that says why, like any other failed attempt.
//
// Both verify the server's certificate chain and name against the system trust store plus the
// CA file from the settings, and speak only http and https.
#include <cstddef>
#include <string>

#include "net/response_limits.h"

int httpPost(const std::string& url, const std::string& body, std::string& response);
int httpGet(const std::string& url, std::string& response);

namespace net {
// Bounds of one blocking request. The defaults are those of a GET for a picture; a caller fetching something larger (an
// archive) gives its own.
struct AnswerLimits {
  std::size_t bodyCap = kPictureCap;
  long connectTimeoutMs = kGetConnectTimeoutMs;
  long totalTimeoutMs = kGetTimeoutMs;
};
}  // namespace net

int httpGet(const std::string& url, std::string& response, const net::AnswerLimits& limits);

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
