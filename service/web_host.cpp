/*
 * Serves the player's embedded catalogue site and answers each request with a generated response.
 * Every request passes through handle, which calls route; route checks the method and exact path
 * and sends the request to a page builder in web, to a static asset, to an album picture read from
 * the catalogue folder, or to one of the login and play-limit check handlers. The check handlers
 * share the challenges_ map under mutex_: newChallenge creates a code, checkImage draws it, and
 * checkAnswer passes it, replaces it or removes it. The maximum number of open checks is
 * kMaxChallenges.
 */
#include "service/web_host.h"

#include <openssl/rand.h>

#include "service/catalogue.h"
#include "service/form.h"
#include "service/image_host.h"
#include "service/json.h"
#include "service/member_store.h"
#include "service/web_pages.h"

namespace service {

namespace {

// When this many checks are open, newChallenge first evicts the one with the smallest serial.
constexpr std::size_t kMaxChallenges = 256;
// Cart and purchase pages render at most this many ids; idList drops any beyond it.
constexpr std::size_t kMaxIds = 100;

// Sets the content type, the security policy and no-cache on every generated page, so a page is
// revalidated on each visit.
HttpResponse html(std::string body, int status = 200) {
  HttpResponse r;
  r.status = status;
  r.contentType = "text/html; charset=utf-8";
  r.body = std::move(body);
  // Pages load only what this host serves, and no other site may frame them.
  r.headers.emplace_back("Content-Security-Policy",
                         "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
                         "script-src 'self' 'unsafe-inline'; frame-ancestors 'self'");
  r.headers.emplace_back("Cache-Control", "no-cache");
  return r;
}

// Static text compiled into the program, cached by the browser for an hour because it only changes
// with a new build.
HttpResponse asset(const char* text, const char* type) {
  HttpResponse r;
  r.contentType = type;
  r.body = text;
  r.headers.emplace_back("Cache-Control", "max-age=3600");
  return r;
}

// Each digit is one random byte modulo 10, taken from a 16-byte buffer, so count must not exceed
// 16. With count 5, five bytes are used.
std::string randomDigits(int count) {
  unsigned char bytes[16];
  RAND_bytes(bytes, sizeof bytes);
  std::string out;
  for (int i = 0; i < count; ++i) out += static_cast<char>('0' + bytes[i] % 10);
  return out;
}

// A query value, percent-decoded as UTF-8; empty when missing or broken.
std::string queryField(const HttpRequest& request, const char* key) {
  // The second argument is passed to FormFields::parse exactly as for request bodies; a query that
  // fails to parse gives an empty value for every key.
  auto form = FormFields::parse(request.query, false);
  if (!form.valid()) return {};
  std::string value = form.get(key);
  // Browsers send blanks in a query as "+".
  for (auto& c : value)
    if (c == '+') c = ' ';
  return value;
}

// Accepts either separator: if the text contains any ';' it splits on ';', otherwise on ','. For
// example, "1;2,3" gives "1" and "2,3", and "1,2" gives "1" and "2".
std::vector<std::string> idList(const std::string& text) {
  auto ids = splitList(text, text.find(';') != std::string::npos ? ';' : ',');
  if (ids.size() > kMaxIds) ids.resize(kMaxIds);
  return ids;
}

}  // namespace

// Every response is produced by route; this method only adjusts HEAD and sends.
void WebHost::handle(const HttpRequest& request, HttpExchange& exchange) {
  HttpResponse response = route(request);
  // HEAD is routed exactly like GET, so it gets the same status and headers; only the body is
  // dropped.
  if (request.method == "HEAD") response.body.clear();
  exchange.send(response);
}

HttpResponse WebHost::route(const HttpRequest& request) {
  const std::string& path = request.path;
  // HEAD counts as GET here, so each GET route also answers HEAD.
  const bool get = request.method == "GET" || request.method == "HEAD";
  const bool post = request.method == "POST";
  // Any other method is rejected before path matching, so none of the handlers below sees it.
  if (!get && !post) return HttpResponse::text(405, "only GET and POST\n");

  if (get && (path == "/" || path == "/pcplayer" || path == "/pcplayer/"))
    return html(web::homePage(catalogue_, request.header("zemyopcp")));
  if (get && path == "/pcplayer/static/app.css") return asset(web::kStyleSheet, "text/css; charset=utf-8");
  if (get && path == "/pcplayer/static/app.js") return asset(web::kScript, "text/javascript; charset=utf-8");
  // A file is read only when the requested name equals a picture name that the catalogue generates
  // for a known album in size 500 or 82. Any other text under this prefix gets 404 without
  // touching the disk.
  if (get && path.rfind("/pcplayer/img/album/", 0) == 0) {
    // "/pcplayer/img/album/<id>_<size>.jpg" is the catalogue's "images/album/<id>_<size>.jpg".
    const std::string name = "images/" + path.substr(std::string("/pcplayer/img/").size());
    // This is a linear scan over all albums for each picture request.
    for (const auto& album : catalogue_.albums())
      for (int size : {500, 82})
        if (name == Catalogue::pictureName(album.id, size, ImageFormat::Jpeg)) {
          HttpResponse r;
          // The name matched a catalogue album, but the file could not be read, so the error is
          // 500 rather than 404.
          if (!readWholeFile(catalogue_.folder() + "/" + name, r.body)) return HttpResponse::text(500, "picture missing\n");
          r.contentType = "image/jpeg";
          r.headers.emplace_back("Cache-Control", "max-age=86400");
          return r;
        }
    return HttpResponse::text(404, "no such picture\n");
  }
  if (get && path == "/pcplayer/chart") return html(web::chartPage(catalogue_));
  if (get && path == "/pcplayer/album") {
    // A missing or unparsable id becomes an empty string, and the lookup then fails, giving the
    // 404 page.
    const Album* a = catalogue_.album(queryField(request, "id"));
    return a ? html(web::albumPage(catalogue_, *a)) : html(web::notFoundPage("앨범"), 404);
  }
  if (get && path == "/pcplayer/artist") {
    const Artist* r = catalogue_.artist(queryField(request, "id"));
    return r ? html(web::artistPage(catalogue_, *r)) : html(web::notFoundPage("아티스트"), 404);
  }
  if (get && path == "/pcplayer/song") {
    const Song* s = catalogue_.song(queryField(request, "id"));
    return s ? html(web::songPage(catalogue_, *s)) : html(web::notFoundPage("곡"), 404);
  }
  if (get && path == "/pcplayer/search") {
    std::string q = queryField(request, "q");
    // The query is cut to 100 bytes before it is searched and shown on the page.
    if (q.size() > 100) q.resize(100);
    return html(web::searchPage(catalogue_, q));
  }
  if (get && path == "/pcplayer/login") return html(web::loginPage(queryField(request, "provider")));
  if (post && path == "/pcplayer/login/ticket") return loginTicket(request);
  if (get && path == "/pcplayer/check") return checkPage(request);
  if (get && path == "/pcplayer/check/image") return checkImage(request);
  if (post && path == "/pcplayer/check/answer") return checkAnswer(request);
  // The same ids parameter feeds cart and purchase, with the same limit and separator rules.
  if (get && path == "/pcplayer/cart") return html(web::cartPage(catalogue_, idList(queryField(request, "ids"))));
  if (get && path == "/pcplayer/purchase")
    return html(web::purchasePage(catalogue_, idList(queryField(request, "ids"))));
  if (get && path == "/pcplayer/help") return html(web::helpPage(queryField(request, "page")));
  if (get && path == "/pcplayer/terms") return html(web::termsPage());
  if (get && path == "/pcplayer/adult") return html(web::adultPage());
  if (get && path == "/pcplayer/share") {
    // "S^" + song id, as the player hands it over.
    const std::string d = queryField(request, "d");
    // Only a value starting with "S^" is looked up, using the rest as the song id. For example,
    // "S^42" looks up song "42", while "42" gives no song and a 404.
    const Song* s = d.rfind("S^", 0) == 0 ? catalogue_.song(d.substr(2)) : nullptr;
    const std::string host = request.header("host");
    // The shared link is built from the request's Host header, so it names whatever host the
    // player used.
    return html(web::sharePage(catalogue_, s, s ? "https://" + host + "/pcplayer/song?id=" + s->id : ""), s ? 200 : 404);
  }
  return html(web::notFoundPage("페이지"), 404);
}

// Answers the sign-in form with JSON. Malformed input gets 400; a wrong password or a refused
// ticket gets 200 with an error message, so the page can show that message.
HttpResponse WebHost::loginTicket(const HttpRequest& request) {
  auto form = FormFields::parse(request.body, false);
  const std::string provider = form.get("provider");
  const std::string id = form.get("id");
  // The provider must be exactly "F", "T" or "O", and the id must not be empty; the password is
  // not checked for emptiness here.
  if (!form.valid() || id.empty() || (provider != "F" && provider != "T" && provider != "O"))
    return HttpResponse::json(Json::object({{"error", "아이디와 비밀번호를 입력해 주세요."}}).dump(), 400);
  // The external account stands for the member: its password is the member's password.
  if (!members_.passwordMatches(id, form.get("password")))
    return HttpResponse::json(Json::object({{"error", "아이디 또는 비밀번호가 올바르지 않습니다."}}).dump(), 200);
  // An empty ticket from the member store means sign-in is refused even though the password
  // matched.
  const std::string ticket = members_.issueTicket(id, provider);
  if (ticket.empty()) return HttpResponse::json(Json::object({{"error", "로그인할 수 없는 계정입니다."}}).dump(), 200);
  // uxn joins id and provider with ';'; for example, id "kim" with provider "T" gives "kim;T".
  return HttpResponse::json(Json::object({{"uxt", ticket}, {"uxn", id + ";" + provider}, {"uxd", provider}}).dump());
}

// Returns the id of a new check. The code is never sent to the page; only the id is, and
// checkImage uses it to draw the code.
std::string WebHost::newChallenge() {
  std::lock_guard lock(mutex_);
  // Serials only grow, so the smallest serial is the oldest entry; finding it takes a scan,
  // because the map is ordered by id.
  if (challenges_.size() >= kMaxChallenges) {
    auto oldest = challenges_.begin();
    for (auto it = challenges_.begin(); it != challenges_.end(); ++it)
      if (it->second.serial < oldest->second.serial) oldest = it;
    challenges_.erase(oldest);
  }
  std::string id = randomHex(8);
  // A new check starts with zero failures and the next serial.
  challenges_[id] = Challenge{randomDigits(5), 0, ++serial_};
  return id;
}

HttpResponse WebHost::checkPage(const HttpRequest& request) {
  std::string count = queryField(request, "cnt");
  // cnt is shown only if it is 1 to 6 ASCII digits. Anything else, including an empty value, is
  // replaced by a general word so that page text never shows arbitrary input.
  if (count.empty() || count.size() > 6 || count.find_first_not_of("0123456789") != std::string::npos) count = "여러";
  return html(web::checkPage(newChallenge(), count));
}

// The code is copied under the lock, and the picture is drawn after the lock is released, so
// drawing does not hold up other checks.
HttpResponse WebHost::checkImage(const HttpRequest& request) {
  const std::string id = queryField(request, "c");
  std::string code;
  {
    std::lock_guard lock(mutex_);
    auto it = challenges_.find(id);
    if (it == challenges_.end()) return HttpResponse::text(404, "no such check\n");
    code = it->second.code;
  }
  HttpResponse r;
  r.contentType = "image/svg+xml";
  unsigned seed = 0;
  // The seed depends only on the id, with unsigned wraparound, so reloading the same check draws
  // the same noise and layout even after its code has changed.
  for (char c : id) seed = seed * 31 + static_cast<unsigned char>(c);
  r.body = web::checkPicture(code, seed);
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

// The whole lookup, comparison and update runs under one lock, so two answers to the same check
// cannot both count.
HttpResponse WebHost::checkAnswer(const HttpRequest& request) {
  auto form = FormFields::parse(request.body, false);
  const std::string id = form.get("c"), answer = form.get("a");
  std::lock_guard lock(mutex_);
  auto it = challenges_.find(id);
  // An unknown id covers checks that were already passed, failed or evicted; each of them gets
  // "fail".
  if (!form.valid() || it == challenges_.end()) return HttpResponse::json(Json::object({{"result", "fail"}}).dump());
  // A correct answer removes the check, so the same id cannot pass twice.
  if (answer == it->second.code) {
    challenges_.erase(it);
    return HttpResponse::json(Json::object({{"result", "pass"}}).dump());
  }
  // Failures count up to kCheckAttempts (5): wrong answers one to four get "retry", and the fifth
  // removes the check and returns "fail".
  if (++it->second.failures >= kCheckAttempts) {
    challenges_.erase(it);
    return HttpResponse::json(Json::object({{"result", "fail"}}).dump());
  }
  // A new code after every wrong answer, so guessing does not get easier.
  it->second.code = randomDigits(5);
  // For example, after the first wrong answer failures is 1, so "left" is 4.
  return HttpResponse::json(
      Json::object({{"result", "retry"}, {"left", kCheckAttempts - it->second.failures}}).dump());
}

}  // namespace service
