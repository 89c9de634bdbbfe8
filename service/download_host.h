#pragma once
// The download host (plain HTTP): the synchronised lyrics of "/app/purchase/get_msl.asp" and the
// purchased song files handed out by the file-information request ("/purchase/<ticket>").
#include "service/http_server.h"

namespace service {

class Catalogue;
class MemberStore;
class ContentHost;
class UpdateArchives;

class DownloadHost {
public:
  // Purchased files go out through the content host, with its ranges, faults and records.
  DownloadHost(Catalogue& catalogue, MemberStore* members, ContentHost* content, UpdateArchives* updates = nullptr)
      : catalogue_(catalogue), members_(members), content_(content), updates_(updates) {}
  void handle(const HttpRequest& request, HttpExchange& exchange);

  static constexpr const char* kNoLyrics = "NOT FOUND LYRICS";

private:
  Catalogue& catalogue_;
  MemberStore* members_;
  ContentHost* content_;
  UpdateArchives* updates_;  // the update archives "/update/..."
};

}  // namespace service
