#pragma once
// The web host (HTTPS, the API host's certificate): the catalogue pages the player shows in its
// embedded browser, under "/pcplayer". Pages are plain HTML with one style sheet and one script,
// all served here; their buttons drive the player through window.external.fnGoApp and the
// player answers through the page's fnGoMenu.
//
//   GET  /pcplayer                     home: new albums, popular songs
//   GET  /pcplayer/chart               every song by popularity
//   GET  /pcplayer/album?id=A          album with its tracks
//   GET  /pcplayer/artist?id=R         artist with albums and songs
//   GET  /pcplayer/song?id=S           song with lyrics
//   GET  /pcplayer/search?q=TEXT       titles, artists and albums containing TEXT
//   GET  /pcplayer/login?provider=P    external-account sign-in (P: F, T or O)
//   POST /pcplayer/login/ticket        body "provider&id&password": a sign-in ticket (JSON)
//   GET  /pcplayer/check?cnt=N         the play-limit check; POST /pcplayer/check/answer answers it
//   GET  /pcplayer/cart[?ids=..]       the cart; /pcplayer/purchase?ids=.. buy and download
//   GET  /pcplayer/help?page=N, /pcplayer/terms, /pcplayer/share?d=S^ID, /pcplayer/adult
//   GET  /pcplayer/static/app.css, app.js, /pcplayer/img/album/<id>_<82|500>.jpg
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "service/http_server.h"

namespace service {

class Catalogue;
class MemberStore;

class WebHost {
public:
  // Attempts a play-limit check allows before it fails for good.
  static constexpr int kCheckAttempts = 5;

  WebHost(Catalogue& catalogue, MemberStore& members) : catalogue_(catalogue), members_(members) {}
  void handle(const HttpRequest& request, HttpExchange& exchange);

private:
  HttpResponse route(const HttpRequest& request);
  HttpResponse loginTicket(const HttpRequest& request);
  HttpResponse checkPage(const HttpRequest& request);
  HttpResponse checkImage(const HttpRequest& request);
  HttpResponse checkAnswer(const HttpRequest& request);
  std::string newChallenge();

  Catalogue& catalogue_;
  MemberStore& members_;

  struct Challenge {
    std::string code;
    int failures = 0;
    std::uint64_t serial = 0;
  };
  std::mutex mutex_;
  std::map<std::string, Challenge> challenges_;  // bounded: the oldest go first
  std::uint64_t serial_ = 0;
};

}  // namespace service
