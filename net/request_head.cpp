#include "net/request_head.h"

#include "net/service_hosts.h"

namespace net {

std::string refererValue() { return ServiceHosts::current().web + "/player/fPlayer"; }

std::string RequestHead::text() const {
  std::string out;
  out.reserve(512);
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
  if (rangeFirst) {
    std::string range = "Range: bytes=" + std::to_string(*rangeFirst) + "-";
    if (rangeLast) range += std::to_string(*rangeLast);
    line(range);
  }
  for (const auto& [name, value] : extraHeaders) line(name + ": " + value);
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

RequestHead RequestHead::download(std::string pathAndQuery, std::string host, std::string port) {
  RequestHead h;
  h.pathAndQuery = std::move(pathAndQuery);
  h.host = std::move(host);
  h.port = std::move(port);
  h.accept = "text / html, application / xhtml + xml, */*";
  return h;
}

RequestHead RequestHead::videoSource(std::string pathAndQuery, std::string host, std::string port,
                                     std::int64_t first, std::optional<std::int64_t> last) {
  RequestHead h;
  h.pathAndQuery = std::move(pathAndQuery);
  h.host = std::move(host);
  h.port = std::move(port);
  h.rangeFirst = first;
  h.rangeLast = last;
  return h;
}

RequestHead RequestHead::crashLogUpload(std::string host, std::string port, std::string boundary,
                                        std::size_t contentLength) {
  RequestHead h;
  h.method = "POST";
  h.pathAndQuery = "/pcplayer/etc/crashLog.json";
  h.host = std::move(host);
  h.port = std::move(port);
  // The upload's own order: the length, then the type, after "Connection: close".
  h.bodyHeaders.emplace_back("Content-Length", std::to_string(contentLength));
  h.bodyHeaders.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
  return h;
}

}  // namespace net
