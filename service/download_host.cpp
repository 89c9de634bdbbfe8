/*
 * Routes each plain-HTTP request down one of three paths in turn. The update archives get the
 * first chance. The lyrics page answers with a song's synchronised lyrics or the no-lyrics text.
 * "/purchase/" paths are resolved through the member store to a song file, and anything else gets
 * a 404. A purchased file is streamed by the content host when one is set; otherwise it is read
 * whole into a single response.
 */
#include "service/download_host.h"

#include "service/catalogue.h"
#include "service/content_host.h"
#include "service/form.h"
#include "service/image_host.h"
#include "service/member_store.h"
#include "service/update_archives.h"

namespace service {

void DownloadHost::handle(const HttpRequest& request, HttpExchange& exchange) {
  // updates_->handle returns true once it has answered, and then nothing else runs for this
  // request.
  if (updates_ && updates_->handle(request, exchange)) return;
  if (request.path == "/app/purchase/get_msl.asp") {
    // The player posts its common parameters plus "songid"; a GET with a query works too so the
    // lyrics can be looked at in a browser.
    auto form = FormFields::parse(request.method == "POST" ? request.body : request.query);
    if (!form.valid() || !form.has("songid")) {
      exchange.send(HttpResponse::text(400, "songid missing or malformed\n"));
      return;
    }
    const Song* song = catalogue_.song(form.get("songid"));
    // Unknown ids, unsynchronised songs and songs with empty lyrics all still get status 200 with
    // kNoLyrics, not an error status.
    HttpResponse response = HttpResponse::text(200, kNoLyrics);
    if (song && song->synchronised && !song->lyrics.empty()) response.body = Catalogue::synchronisedLyrics(*song);
    exchange.send(response);
    return;
  }
  const std::string purchase = "/purchase/";
  // Without a member store the purchase prefix falls through to the final 404.
  if (request.path.compare(0, purchase.size(), purchase) == 0 && members_) {
    PurchaseFile file;
    if (!members_->purchaseFile(request.path.substr(purchase.size()), file)) {
      exchange.send(HttpResponse::text(404, "no such download\n"));
      return;
    }
    const Song* song = catalogue_.song(file.songId);
    std::string error;
    // A missing song leaves path empty, which ends in the 500 below; the error text from songFile
    // is not sent to the client.
    std::string path = song ? catalogue_.songFile(*song, file.format, error) : std::string();
    const std::string type = file.format == AudioFormat::Flac ? "audio/flac" : "audio/mpeg";
    if (!path.empty() && content_) {
      content_->serveFile(request, exchange, path, type);
      return;
    }
    HttpResponse response;
    if (path.empty() || !readWholeFile(path, response.body)) {
      exchange.send(HttpResponse::text(500, "cannot read the song file\n"));
      return;
    }
    response.contentType = type;
    exchange.send(response);
    return;
  }
  exchange.send(HttpResponse::text(404, "not found\n"));
}

}  // namespace service
