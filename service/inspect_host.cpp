/*
 * Answers inspection requests by testing method and path in a fixed order and returning at the
 * first match. Each route reads or changes part of the running service: the recorder, the fault
 * settings, the member store, the catalogue or the API host. Every answer is JSON except an
 * uploaded file's bytes. Failures carry {"error": text} with their status, and any request that
 * matches nothing gets 404.
 */
#include "service/inspect_host.h"

#include <charconv>

#include "service/api_host.h"
#include "service/catalogue.h"
#include "service/form.h"
#include "service/image_host.h"
#include "service/member_store.h"
#include "service/service.h"

namespace service {

void InspectHost::handle(const HttpRequest& request, HttpExchange& exchange) {
  const std::string& path = request.path;
  // HEAD and other methods match neither flag, so they can only reach the DELETE check or the
  // final 404.
  const bool get = request.method == "GET", post = request.method == "POST";
  auto json = [&](const Json& value) { exchange.send(HttpResponse::json(value.dump())); };
  auto fail = [&](int status, const std::string& text) {
    exchange.send(HttpResponse::json(Json::object({{"error", text}}).dump(), status));
  };

  if (get && path == "/health") return json(Json::object({{"ok", true}}));
  if (get && path == "/requests") {
    auto form = FormFields::parse(request.query, false);
    return json(service_.recorder().requestsJson(form.get("path")));
  }
  if (get && path == "/reports") return json(service_.recorder().reportsJson());
  if (get && path == "/stats") return json(service_.recorder().statsJson());
  if (get && path == "/uploads") return json(service_.recorder().uploadsJson());
  // The id is what follows the nine characters of "/uploads/", and from_chars must use all of it.
  // "/uploads/12x" and "/uploads/" both get 404, as does an id the recorder does not know.
  if (get && path.rfind("/uploads/", 0) == 0) {
    std::string idText = path.substr(9);
    std::uint64_t id = 0;
    auto [end, ec] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
    UploadRecord record;
    if (ec != std::errc() || end != idText.data() + idText.size() || !service_.recorder().upload(id, record))
      return fail(404, "no such upload");
    HttpResponse response;
    response.contentType = "application/octet-stream";
    if (!readWholeFile(record.storedPath, response.body)) return fail(500, "stored file missing");
    exchange.send(response);
    return;
  }
  if (get && path == "/content") return json(service_.recorder().contentJson());
  if (get && path == "/faults") return json(service_.faults().json());
  if ((post && path == "/faults") || (request.method == "DELETE" && path == "/faults")) {
    // A DELETE or an empty POST body clears the run-wide fault. A plan that parses but sets
    // nothing clears it too. Every branch answers with the resulting fault state.
    if (request.method == "DELETE" || request.body.empty()) {
      service_.faults().setRunWide(std::nullopt);
      return json(service_.faults().json());
    }
    std::string error;
    auto plan = FaultPlan::parse(request.body, error);
    if (!plan) return fail(400, error);
    service_.faults().setRunWide(plan->any() ? std::optional<FaultPlan>(*plan) : std::nullopt);
    return json(service_.faults().json());
  }
  if (post && path == "/reset") {
    std::string error;
    if (!service_.reset(error)) return fail(500, error);
    return json(Json::object({{"ok", true}}));
  }
  if (get && path == "/members") return json(service_.members().json());
  if (post && path == "/prepare") {
    // Makes song files now, so a test's first play does not wait for the encoder.
    auto form = FormFields::parse(request.body, false);
    if (!form.valid()) return fail(400, form.error());
    Json made = Json::array();
    // Formats default to 320.mp3. The first unknown song, unknown format or failed encode ends the
    // request with an error answer, so entries handled before it are not listed.
    for (const auto& id : splitList(form.get("songs"), ',')) {
      const Song* song = service_.catalogue().song(id);
      if (!song) return fail(404, "no such song " + id);
      for (const auto& suffix : splitList(form.has("formats") ? form.get("formats") : "320.mp3", ',')) {
        AudioFormat format{};
        if (!Catalogue::parseFormatSuffix(suffix, format)) return fail(400, "unknown format " + suffix);
        std::string error;
        std::string file = service_.catalogue().songFile(*song, format, error);
        if (file.empty()) return fail(500, error);
        made.push(Json::object({{"song", id}, {"format", suffix}, {"path", "/songs/" + id + "_" + suffix}}));
      }
    }
    return json(made);
  }
  if (post && path == "/update") {
    auto form = FormFields::parse(request.body, false);
    if (!form.valid()) return fail(400, form.error());
    service_.api().setUpdate(form.get("version"), form.get("mainApp"), form.get("updaterApp"));
    return json(Json::object({{"version", form.get("version")}}));
  }
  if (post && path == "/download-names") {
    // UTF-8 values, percent-encoded; any byte (also NUL) may be given.
    auto form = FormFields::parse(request.body, false);
    if (!form.valid()) return fail(400, form.error());
    service_.api().setDownloadNames(form.get("song"), {form.get("title"), form.get("album"), form.get("artist")});
    return json(Json::object({{"song", form.get("song")}}));
  }
  if (post && path == "/web-ticket") {
    auto form = FormFields::parse(request.body, false);
    // The provider defaults to "O". The uxn value joins member and provider with ';', which is the
    // form MemberStore::signInWithTicket splits to check the member.
    std::string provider = form.has("provider") ? form.get("provider") : "O";
    std::string ticket = service_.members().issueTicket(form.get("member"), provider);
    if (ticket.empty()) return fail(404, "no such member");
    // The three values the web page hands the player for its sign-in.
    return json(Json::object({{"uxt", ticket}, {"uxn", form.get("member") + ";" + provider}, {"uxd", provider}}));
  }
  fail(404, "unknown inspection path " + path);
}

}  // namespace service
