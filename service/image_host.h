#pragma once
// The image host (HTTPS): album pictures of the catalogue, large (500 px) and small (82 px), as
// JPEG and PNG: "/images/album/<album id>_<size>.<jpg|png>".
#include "service/http_server.h"

namespace service {

class Catalogue;

class ImageHost {
public:
  explicit ImageHost(Catalogue& catalogue) : catalogue_(catalogue) {}
  void handle(const HttpRequest& request, HttpExchange& exchange);

private:
  Catalogue& catalogue_;
};

// The whole file, or nothing when it cannot be read.
bool readWholeFile(const std::string& path, std::string& out);

}  // namespace service
