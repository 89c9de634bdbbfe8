/*
 * Serves the catalogue's album pictures by comparing the request path with every picture name the
 * catalogue can produce, then answering with that file read whole from the catalogue folder. Only
 * GET and HEAD are answered; a HEAD answer gives the size in a header instead of a body.
 */
#include "service/image_host.h"

#include <fstream>
#include <sstream>

#include "service/catalogue.h"

namespace service {

// Binary mode passes picture bytes through unchanged; when the file cannot be opened, `out` is
// left as it was.
bool readWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return true;
}

void ImageHost::handle(const HttpRequest& request, HttpExchange& exchange) {
  if (request.method != "GET" && request.method != "HEAD") {
    exchange.send(HttpResponse::text(405, "only GET\n"));
    return;
  }
  for (const auto& album : catalogue_.albums()) {
    for (int size : {500, 82}) {
      for (auto format : {ImageFormat::Jpeg, ImageFormat::Png}) {
        const std::string name = Catalogue::pictureName(album.id, size, format);
        if (request.path != "/" + name) continue;
        HttpResponse response;
        if (!readWholeFile(catalogue_.folder() + "/" + name, response.body)) {
          exchange.send(HttpResponse::text(500, "picture missing\n"));
          return;
        }
        response.contentType = format == ImageFormat::Png ? "image/png" : "image/jpeg";
        response.headers.emplace_back("Cache-Control", "max-age=86400");
        // A HEAD answer is sent with an empty body, so the picture's byte count goes in
        // X-Content-Length.
        if (request.method == "HEAD") {
          response.headers.emplace_back("X-Content-Length", std::to_string(response.body.size()));
          response.body.clear();
        }
        exchange.send(response);
        return;
      }
    }
  }
  exchange.send(HttpResponse::text(404, "no such picture\n"));
}

}  // namespace service
