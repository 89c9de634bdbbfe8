#include "net/http_client.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "net/blocking_requests.h"
#include "net/request_head.h"
#include "net/response_limits.h"
#include "net/tls_trust.h"
#include "vexil/log.h"

namespace {

void ensureCurlGlobal() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Why an answer was refused while it came in.
enum class Refusal { None, BodyPastCap, NoMemory, HeadLinePastCap, HeadPastCap };

// What one attempt has read so far, with the bounds it must keep. Filled by curl's callbacks,
// which must never throw: a refusal returns a short count, which makes curl abort the transfer.
struct Reception {
  std::string body;
  std::size_t bodyCap = 0;
  std::size_t headBytes = 0;
  Refusal refusal = Refusal::None;
};

std::string refusalText(Refusal r, std::size_t bodyCap) {
  switch (r) {
    case Refusal::BodyPastCap:
      return "answer body longer than " + std::to_string(bodyCap) + " bytes";
    case Refusal::NoMemory:
      return "no memory for the answer body";
    case Refusal::HeadLinePastCap:
      return "response head line longer than " + std::to_string(net::kHeadLineCap) + " bytes";
    case Refusal::HeadPastCap:
      return "response head longer than " + std::to_string(net::kHeadCap) + " bytes";
    case Refusal::None:
      break;
  }
  return {};
}

size_t appendBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Reception*>(user);
  const size_t n = size * count;
  if (n > r->bodyCap - std::min(r->bodyCap, r->body.size())) {
    r->refusal = Refusal::BodyPastCap;
    return 0;
  }
  try {
    r->body.append(data, n);
  } catch (...) {
    r->refusal = Refusal::NoMemory;
    return 0;
  }
  return n;
}

// Called once per head line (status line included) of every answer, redirects too.
size_t checkHeadLine(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<Reception*>(user);
  const size_t n = size * count;
  // A new status line starts the head of the next answer of a redirect.
  if (n >= 5 && std::string_view(data, 5) == "HTTP/") r->headBytes = 0;
  r->headBytes += n;
  if (n > net::kHeadLineCap + 2) {  // the line and its CR LF
    r->refusal = Refusal::HeadLinePastCap;
    return 0;
  }
  if (r->headBytes > net::kHeadCap) {
    r->refusal = Refusal::HeadPastCap;
    return 0;
  }
  return n;
}

// Adds the configured CA beside curl's own system bundle.
CURLcode addConfiguredCa(CURL*, void* sslCtx, void*) {
  try {
    net::addTrustedCaFile(SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx)), net::configuredCaFile());
  } catch (...) {
    return CURLE_SSL_CERTPROBLEM;  // nothing may be thrown through curl
  }
  return CURLE_OK;
}

// The sockets of a request are opened and closed through the cut-off registry, so quitting can end
// a request in flight at once.
curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address) {
  const int fd = net::blocking::openSocket(address->family, address->socktype, address->protocol);
  return fd < 0 ? CURL_SOCKET_BAD : fd;
}
int closeSocket(void*, curl_socket_t fd) {
  net::blocking::closeSocket(fd);
  return 0;
}
// Also ends a request still resolving its host name when requests are cut off.
int abortWhenCancelled(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return net::blockingRequestsCancelled() ? 1 : 0;
}

thread_local std::string tLastError;

struct Attempt {
  bool performed = false;  // false: connection, time-out, protocol failure or a refused answer
  long status = 0;
  std::string body;
  std::string error;
};

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

enum class Method { Post, Get };

// A service answer's cap; its time-out is the POST's own (kPostTimeoutMs), set apart.
const net::AnswerLimits kPostLimits{net::kApiAnswerCap, 0, 0};

// One attempt with a new client, as every retry starts afresh.
Attempt performOnce(Method method, const std::string& url, const std::string* postBody,
                    const net::AnswerLimits& limits) {
  const std::size_t bodyCap = limits.bodyCap;
  ensureCurlGlobal();
  Attempt a;
  Reception reception;
  reception.bodyCap = bodyCap;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    a.error = "cannot create the HTTP client";
    return a;
  }
  CURL* c = curl.get();
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_slist* raw = nullptr;
  raw = curl_slist_append(raw, "Connection: close");
  raw = curl_slist_append(raw, ("Referer: " + net::refererValue()).c_str());
  if (method == Method::Post) {
    raw = curl_slist_append(raw, "Content-Type: application/x-www-form-urlencoded");
    raw = curl_slist_append(raw, "Expect:");  // the whole body goes out at once
  }
  std::unique_ptr<curl_slist, SlistDeleter> headers(raw);

  if (net::blockingRequestsCancelled()) {
    a.error = "cancelled: the program is quitting";
    return a;
  }
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // The service speaks HTTP/1.x: never let a server talk the client into HTTP/2 (which would also
  // drop "Connection: close").
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &closeSocket);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &abortWhenCancelled);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &appendBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reception);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &checkHeadLine);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &reception);
  // An announced length above the cap is refused before any of the body is read.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bodyCap));
  curl_easy_setopt(c, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &addConfiguredCa);
  if (method == Method::Post) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, net::kPostTimeoutMs);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 30L);  // a redirect loop must not spin for ever
    // A server that accepts and never answers, or trickles, must not hold the caller for ever.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
  }

  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    if (reception.refusal != Refusal::None) {
      a.error = refusalText(reception.refusal, bodyCap);
    } else if (rc == CURLE_FILESIZE_EXCEEDED) {
      a.error = "announced answer length above " + std::to_string(bodyCap) + " bytes";
    } else {
      a.error = errorText[0] ? errorText : curl_easy_strerror(rc);
    }
    return a;
  }
  a.performed = true;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
  a.body = std::move(reception.body);
  return a;
}

// An attempt never throws: running out of memory on what a server sent is a failed attempt.
Attempt perform(Method method, const std::string& url, const std::string* postBody, const net::AnswerLimits& limits) {
  try {
    return performOnce(method, url, postBody, limits);
  } catch (const std::exception& e) {
    Attempt a;
    a.error = std::string("request failed: ") + e.what();
    return a;
  }
}

}  // namespace

std::string net::lastRequestError() { return tLastError; }

int httpPost(const std::string& url, const std::string& body, std::string& response) {
  response.clear();
  tLastError.clear();
  Attempt a = perform(Method::Post, url, &body, kPostLimits);
  if (!a.performed) {
    vexil::log("URL=[%s], error=%s", url.c_str(), a.error.c_str());
    if (!net::blockingRequestsCancelled()) a = perform(Method::Post, url, &body, kPostLimits);
    if (!a.performed) {
      if (!net::blockingRequestsCancelled()) vexil::log("URL=[%s], error=%s", url.c_str(), a.error.c_str());
      if (net::blocking::pause(std::chrono::milliseconds(net::kPostRetryPauseMs)))
        a = perform(Method::Post, url, &body, kPostLimits);
      if (!a.performed) {
        vexil::log("URL=[%s], responce=520, error=%s", url.c_str(), a.error.c_str());
        tLastError = a.error;
        return net::kUnreachable;
      }
    }
    vexil::log("URL=[%s], responce=%ld", url.c_str(), a.status);
  }
  response = std::move(a.body);
  return static_cast<int>(a.status);
}

int httpGet(const std::string& url, std::string& response) { return httpGet(url, response, net::AnswerLimits{}); }

int httpGet(const std::string& url, std::string& response, const net::AnswerLimits& limits) {
  response.clear();
  tLastError.clear();
  Attempt a = perform(Method::Get, url, nullptr, limits);
  if (!a.performed && !net::blockingRequestsCancelled()) {
    vexil::log("httpGet URL=[%s], error=%s", url.c_str(), a.error.c_str());
    a = perform(Method::Get, url, nullptr, limits);
  }
  if (!a.performed) {
    vexil::log("httpGet URL=[%s], responce=520, error=%s", url.c_str(), a.error.c_str());
    tLastError = a.error;
    return net::kUnreachable;
  }
  if (a.status == 200) response = std::move(a.body);
  return static_cast<int>(a.status);
}
