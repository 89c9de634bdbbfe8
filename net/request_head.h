#pragma once
// The request head every HTTPSession owner writes, built in one place. All writers share one
// template; they differ only in the method line, the Accept and User-Agent texts, the Range line
// and, for the upload, the body's length and type, which follow "Connection: close" (the service's
// upload handler was written against exactly that order).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net {

// The multipart boundary of the crash-log upload.
inline constexpr const char* kCrashLogBoundary = "----WebKitFormBoundarygT1YjtO2xZK2MqAf";

struct RequestHead {
  std::string method = "GET";
  std::string pathAndQuery = "/";
  std::string host;  // the Host line is host + ":" + port
  std::string port;
  std::string accept = "text/html, application/xhtml+xml, */*";
  std::string windowsVersion = "6.1";  // inside the User-Agent text
  std::optional<std::int64_t> rangeFirst;  // "Range: bytes=N-"
  std::vector<std::pair<std::string, std::string>> bodyHeaders;  // after "Connection: close" (the upload's length and type)

  // The whole head, ending with the empty line.
  std::string text() const;

  // The stream loader's GET; a resumed download asks for the rest from `offset`.
  static RequestHead streamLoader(std::string pathAndQuery, std::string host, std::string port,
                                  std::int64_t offset);
  // The song download's GET, always from byte 0.
  static RequestHead download(std::string pathAndQuery, std::string host, std::string port);
  // The music-video source's GET: from `rangeFrom` when given (the main download once bytes
  // arrived, the download from a seek position, the tail after the media data); the tail request
  // asks with the download writer's Accept text.
  static RequestHead videoSource(std::string pathAndQuery, std::string host, std::string port,
                                 std::optional<std::int64_t> rangeFrom, bool tailRequest = false);
  // The crash-log upload's multipart POST.
  static RequestHead crashLogUpload(std::string host, std::string port, std::string boundary,
                                    std::size_t contentLength);
};

// "Referer" value of every request: the web host followed by the player page, without scheme.
std::string refererValue();

}  // namespace net
