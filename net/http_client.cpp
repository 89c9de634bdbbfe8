/*
 * Implements the blocking httpPost and httpGet on libcurl. perform makes a single attempt with a
 * fresh easy handle and no DNS or connection reuse. It opens and closes its sockets through the
 * cut-off registry, and a progress callback aborts it once requests are cut off. httpPost and
 * httpGet decide how many attempts to make and what to log. The thread-local tLastError keeps the
 * transport message of this thread's last unreachable request for lastRequestError.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "net/blocking_requests.h"
#include "net/request_head.h"
#include "net/tls_trust.h"
#include "vexil/log.h"

namespace {

// call_once runs the global libcurl set-up exactly once, whichever thread makes the first request.
void ensureCurlGlobal() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl may hand the body over in several chunks, and each one is appended. Returning the full
// size*count tells curl the chunk was taken; a smaller count would abort the transfer.
size_t appendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Adds the configured CA beside curl's own system bundle.
CURLcode addConfiguredCa(CURL*, void* sslCtx, void*) {
  net::addTrustedCaFile(SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx)), net::configuredCaFile());
  return CURLE_OK;
}

// The sockets of a request are opened and closed through the cut-off registry, so quitting can end
// a request in flight at once.
curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address) {
  const int fd = net::blocking::openSocket(address->family, address->socktype, address->protocol);
  // A negative descriptor, either from a cut-off or from a failed socket call, becomes
  // CURL_SOCKET_BAD. The connect then fails and the attempt ends with performed false.
  return fd < 0 ? CURL_SOCKET_BAD : fd;
}
int closeSocket(void*, curl_socket_t fd) {
  net::blocking::closeSocket(fd);
  return 0;
}
// Also ends a request still resolving its host name when requests are cut off.
int abortWhenCancelled(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero return makes curl abort the transfer. The callback only runs because
  // CURLOPT_NOPROGRESS is set to 0 below.
  return net::blockingRequestsCancelled() ? 1 : 0;
}

// Because it is thread_local, concurrent requests on different threads never overwrite each
// other's message.
thread_local std::string tLastError;

struct Attempt {
  bool performed = false;  // false: connection, time-out or protocol failure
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

// One attempt with a new client, as every retry starts afresh.
Attempt perform(Method method, const std::string& url, const std::string* postBody) {
  ensureCurlGlobal();
  Attempt a;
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
  // Owned from here, so the early returns below also free the header list.
  std::unique_ptr<curl_slist, SlistDeleter> headers(raw);

  // Checked before any option is set, so a cut-off costs no connection attempt. performed stays
  // false, and the callers treat this as unreachable.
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
  // Keeps curl from using signals for its time-outs, which matters when requests run on several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &appendBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
  // Together with the next two options, every attempt resolves the name and connects anew.
  curl_easy_setopt(c, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &addConfiguredCa);
  if (method == Method::Post) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // postBody must be non-null for Post. curl reads the body from the caller's string during
    // curl_easy_perform.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, net::kPostTimeoutMs);
    // A 3xx answer to a POST is not followed; its status is returned to the caller unchanged.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 30L);  // a redirect loop must not spin for ever
  }

  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    a.error = errorText[0] ? errorText : curl_easy_strerror(rc);
    // Any partial body of a failed transfer is dropped, so the caller never sees a half response.
    a.body.clear();
    return a;
  }
  a.performed = true;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
  return a;
}

}  // namespace

std::string net::lastRequestError() { return tLastError; }

// Trace: if the first attempt reaches no server, it is logged and a second attempt follows unless
// requests are cut off. If that one fails too, pause waits one second, returning false at once on
// a cut-off, and only then makes a third attempt. Any HTTP status counts as reached, including
// 500.
int httpPost(const std::string& url, const std::string& body, std::string& response) {
  response.clear();
  tLastError.clear();
  Attempt a = perform(Method::Post, url, &body);
  if (!a.performed) {
    vexil::log("URL=[%s], error=%s", url.c_str(), a.error.c_str());
    if (!net::blockingRequestsCancelled()) a = perform(Method::Post, url, &body);
    if (!a.performed) {
      if (!net::blockingRequestsCancelled()) vexil::log("URL=[%s], error=%s", url.c_str(), a.error.c_str());
      if (net::blocking::pause(std::chrono::milliseconds(net::kPostRetryPauseMs)))
        a = perform(Method::Post, url, &body);
      if (!a.performed) {
        vexil::log("URL=[%s], responce=520, error=%s", url.c_str(), a.error.c_str());
        tLastError = a.error;
        return net::kUnreachable;
      }
    }
    // Logged only after a failed first attempt, so an ordinary first-try answer leaves no log
    // line.
    vexil::log("URL=[%s], responce=%ld", url.c_str(), a.status);
  }
  response = std::move(a.body);
  return static_cast<int>(a.status);
}

int httpGet(const std::string& url, std::string& response) {
  response.clear();
  tLastError.clear();
  Attempt a = perform(Method::Get, url, nullptr);
  if (!a.performed && !net::blockingRequestsCancelled()) a = perform(Method::Get, url, nullptr);
  if (!a.performed) {
    vexil::log("httpGet URL=[%s], responce=520, error=%s", url.c_str(), a.error.c_str());
    tLastError = a.error;
    return net::kUnreachable;
  }
  // For example, a 404 answer returns 404 with an empty response, because only a 200 body is
  // handed over.
  if (a.status == 200) response = std::move(a.body);
  return static_cast<int>(a.status);
}
