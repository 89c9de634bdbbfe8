/*
 * Builds the text of an HTTP/1.1 request head from a RequestHead. The named constructors fill only
 * the fields where their request kind differs and leave the rest at the header's defaults. text()
 * writes the headers in one fixed order and reads the Referer from the current web host on each
 * call, so a changed setting shows in the next head.
 */
#include "net/request_head.h"

#include "net/service_hosts.h"

namespace net {

std::string refererValue() { return ServiceHosts::current().web + "/player/fPlayer"; }

std::string RequestHead::text() const {
  std::string out;
  out.reserve(512);
  // Each header ends with CR LF; the last call, with an empty string, adds the bare CR LF that
  // ends the head.
  auto line = [&](const std::string& s) {
    out += s;
    out += "\r\n";
  };
  line(method + " " + pathAndQuery + " HTTP/1.1");
  line("Accept: " + accept);
  line("Accept-Language: ko-KR");
  line("User-Agent: Mozilla/5.0 (Windows NT " + windowsVersion + "; WOW64; Trident/7.0; rv:11.0) like Gecko");
  line("Accept-Encoding: gzip, deflate");
  line("Referer: " + refererValue());
  line("Host: " + host + ":" + port);
  // Only when set: an offset of 1000 from streamLoader adds "Range: bytes=1000-", while offset 0
  // leaves rangeFirst unset and adds no line.
  if (rangeFirst) line("Range: bytes=" + std::to_string(*rangeFirst) + "-");
  line("Connection: close");
  for (const auto& [name, value] : bodyHeaders) line(name + ": " + value);
  line("");
  return out;
}

RequestHead RequestHead::streamLoader(std::string pathAndQuery, std::string host, std::string port,
                                      std::int64_t offset) {
  RequestHead h;
  h.pathAndQuery = std::move(pathAndQuery);
  h.host = std::move(host);
  h.port = std::move(port);
  h.windowsVersion = "10.0";
  if (offset > 0) h.rangeFirst = offset;
  return h;
}

namespace {
// The download writer's Accept text, blanks and all, as the content hosts have always seen it.
constexpr const char* kSpacedAccept = "text / html, application / xhtml + xml, */*";
}  // namespace

RequestHead RequestHead::download(std::string pathAndQuery, std::string host, std::string port) {
  RequestHead h;
  h.pathAndQuery = std::move(pathAndQuery);
  h.host = std::move(host);
  h.port = std::move(port);
  h.accept = kSpacedAccept;
  return h;
}

RequestHead RequestHead::videoSource(std::string pathAndQuery, std::string host, std::string port,
                                     std::optional<std::int64_t> rangeFrom, bool tailRequest) {
  RequestHead h;
  h.pathAndQuery = std::move(pathAndQuery);
  h.host = std::move(host);
  h.port = std::move(port);
  h.rangeFirst = rangeFrom;
  if (tailRequest) h.accept = kSpacedAccept;
  return h;
}

RequestHead RequestHead::crashLogUpload(std::string host, std::string port, std::string boundary,
                                        std::size_t contentLength) {
  RequestHead h;
  h.method = "POST";
  h.pathAndQuery = "/pcplayer/etc/crashLog.json";
  h.host = std::move(host);
  h.port = std::move(port);
  // The caller supplies the count of body bytes; text() writes only the head, never the body.
  h.bodyHeaders.emplace_back("Content-Length", std::to_string(contentLength));
  h.bodyHeaders.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
  return h;
}

}  // namespace net
