/*
 * Answers the music player's HTTP API. handle() accepts only POST and sends crash-log uploads to a
 * multipart parser. Every other request is parsed as a form, recorded with secrets masked, and
 * checked for the service fields. The caller is then identified from the encrypted session key,
 * and the path picks one endpoint method. Each endpoint returns an Answer holding status, JSON
 * body and result code, and handle's reply lambda both records and sends it. Replies use two
 * envelope shapes, R and C, plus one of their own in fileInfo. Per-member play counters, update
 * settings, download-name overrides and the upload counter sit behind mutex_. Play reports are
 * trusted only when they carry a log parameter signed by makeLogParam.
 */
#include "service/api_host.h"

#include <openssl/hmac.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "service/catalogue.h"
#include "service/recorder.h"
#include "service/service.h"

namespace service {

namespace {

// "Y"/"N" is the flag format used by every field of the answers below.
const char* yn(bool flag) { return flag ? "Y" : "N"; }

// Shape R: {"Result":{"RetCode","RetType"[,"RetMsg"]}, <data>}.
Json shapeR(const std::string& code, const std::string& retType, const std::string& message = {}) {
  Json result = Json::object({{"RetCode", code}, {"RetType", retType}});
  // RetMsg is left out entirely when the message is empty.
  if (!message.empty()) result.set("RetMsg", message);
  return Json::object({{"Result", result}});
}

// Shape C: {"resultCode","RetType"[,"resultMsgCode"], <data>}.
Json shapeC(const std::string& code, const std::string& retType) {
  // The endpoint's data is added to this object afterwards with set().
  return Json::object({{"resultCode", code}, {"RetType", retType}});
}

// Shared codes: kMissing for an absent or invalid required field, kSignInNeeded when the caller
// must be the signed-in member named in the form.
const char* kMissing = "E00010";
const char* kMissingText = "필수 항목이 없거나 잘못되었습니다.";
const char* kSignInNeeded = "E00002";
const char* kSignInNeededText = "로그인이 필요합니다.";

// Escapes four characters; every other byte, multi-byte UTF-8 included, passes through unchanged.
std::string htmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Splits keeping empty items ("a;;b" has three), for lists whose positions pair up.
std::vector<std::string> splitKeep(const std::string& text, char separator) {
  // Empty text gives one empty item, not none, so callers test the raw field for emptiness; "a;b;"
  // gives "a", "b" and "".
  std::vector<std::string> out;
  size_t pos = 0;
  for (;;) {
    size_t sep = text.find(separator, pos);
    out.push_back(text.substr(pos, sep == std::string::npos ? std::string::npos : sep - pos));
    if (sep == std::string::npos) break;
    pos = sep + 1;
  }
  return out;
}

bool digitsOnly(const std::string& text) {
  // Empty text is not a number; only ASCII digits count.
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Minutes between the key's "MMDDhhmm" and now, trying this year and its neighbours so keys made
// around new year work.
long keyAgeMinutes(const std::string& stamp) {
  // A malformed stamp yields 1<<30 minutes, far beyond any window, so identify treats it as out of
  // range.
  if (stamp.size() != 8 || !digitsOnly(stamp)) return 1L << 30;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  long best = 1L << 30;
  // Example: a stamp of 12312359 checked at 00:04 on the first of January gives 5 minutes for last
  // year and about a year for this one; the smallest wins.
  for (int dy : {-1, 0, 1}) {
    std::tm t{};
    t.tm_year = local.tm_year + dy;
    t.tm_mon = std::stoi(stamp.substr(0, 2)) - 1;
    t.tm_mday = std::stoi(stamp.substr(2, 2));
    t.tm_hour = std::stoi(stamp.substr(4, 2));
    t.tm_min = std::stoi(stamp.substr(6, 2));
    // -1 lets mktime decide whether daylight saving time applies to that local time.
    t.tm_isdst = -1;
    // Out-of-range fields are rejected before mktime, which would otherwise silently normalise
    // them.
    if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59)
      return 1L << 30;
    std::time_t when = std::mktime(&t);
    // The distance counts either way, so a stamp slightly in the future is as acceptable as one
    // slightly in the past.
    long diff = static_cast<long>(std::labs(static_cast<long>(now - when)) / 60);
    best = std::min(best, diff);
  }
  return best;
}

bool isUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Only the byte structure is checked: the lead byte's pattern gives the sequence length, and
    // each following byte must be a continuation byte.
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// Anything but exactly "192", empty included, becomes 320.
int normaliseBit(const std::string& bit) { return bit == "192" ? 192 : 320; }

// Passwords and web sign-in tickets never reach the records the inspection API shows.
void maskSecrets(ApiRecord& record) {
  static const char* const kSecretKeys[] = {"uxx", "uxt"};
  // Both the parsed fields and the raw body are masked, since the inspection record shows both.
  for (auto& [key, value] : record.fields)
    for (const char* secret : kSecretKeys)
      if (key == secret) value = "****";
  std::string masked;
  size_t pos = 0;
  const std::string& body = record.body;
  // `<=` lets an empty item after a final '&' take part, so the rebuilt body keeps every
  // separator: "svc=WA&uxx=pw&" becomes "svc=WA&uxx=****&".
  while (pos <= body.size()) {
    size_t amp = body.find('&', pos);
    std::string item = body.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    for (const char* secret : kSecretKeys)
      if (item.rfind(std::string(secret) + "=", 0) == 0) item = std::string(secret) + "=****";
    // Every item but the first is preceded by the '&' that separated it.
    if (pos) masked += '&';
    masked += item;
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  record.body = masked;
}

}  // namespace

// The key cipher and the log-parameter MAC both come from the session secret; the prefix keeps the
// MAC key different from the cipher key.
ApiHost::ApiHost(Service& service) : service_(service), cipher_(service.config().sessionSecret) {
  macKey_ = "log-param:" + service.config().sessionSecret;
}

// uploadCount_ is not cleared, so stored upload names keep counting up across resets.
void ApiHost::reset() {
  std::lock_guard lock(mutex_);
  fullTracksLeft_.clear();
  paidPlays_.clear();
  countedLeft_.clear();
  updateVersion_.clear();
  updateMainUrl_.clear();
  updateUpdaterUrl_.clear();
  downloadNames_.clear();
}

void ApiHost::setDownloadNames(const std::string& songId, const DownloadNames& names) {
  std::lock_guard lock(mutex_);
  // An empty song id clears every override instead of setting one.
  if (songId.empty()) downloadNames_.clear();
  else downloadNames_[songId] = names;
}

ApiHost::DownloadNames ApiHost::downloadNames(const std::string& songId) {
  std::lock_guard lock(mutex_);
  auto it = downloadNames_.find(songId);
  // Unknown songs get empty names, which checkPaid and fileInfo read as "use the catalogue's
  // name".
  return it == downloadNames_.end() ? DownloadNames{} : it->second;
}

// An empty version makes updateInfo fall back to the configured one.
void ApiHost::setUpdate(const std::string& version, const std::string& mainUrl, const std::string& updaterUrl) {
  std::lock_guard lock(mutex_);
  updateVersion_ = version;
  updateMainUrl_ = mainUrl;
  updateUpdaterUrl_ = updaterUrl;
}

// The decrypted key holds five '^'-separated parts: an MMDDhhmm stamp, member uno, session token,
// sid and a 14-digit sign-in time. Every failure returns at once with keyProblem set and no
// member; an empty key returns a guest with no problem recorded.
Caller ApiHost::identify(const std::string& key, const std::string& takeOverToken) {
  Caller caller;
  if (key.empty()) return caller;
  auto plain = cipher_.decrypt(key);
  if (!plain) {
    caller.keyProblem = "key does not decrypt";
    return caller;
  }
  // A member id with Korean letters may have been encrypted as CP949 bytes rather than UTF-8.
  if (!isUtf8(*plain)) {
    auto converted = cp949ToUtf8(*plain);
    // When the text is not valid CP949 either, the original bytes are kept and the checks below
    // decide.
    if (converted) plain = converted;
  }
  auto parts = splitKeep(*plain, '^');
  if (parts.size() != 5) {
    caller.keyProblem = "key text malformed";
    return caller;
  }
  if (keyAgeMinutes(parts[0]) > service_.config().keyWindowMinutes) {
    caller.keyProblem = "key time out of range";
    return caller;
  }
  // The sign-in time is only checked for shape; nothing below uses its value.
  if (parts[4].size() != 14 || !digitsOnly(parts[4])) {
    caller.keyProblem = "key sign-in time malformed";
    return caller;
  }
  const std::string &uno = parts[1], &token = parts[2], &sid = parts[3];
  auto session = service_.members().session(token);
  // A missing session can be revived once: the form's takeover token must equal the key's own
  // token and acceptTakeOver must agree, after which the session is looked up again.
  if (!session && !takeOverToken.empty() && takeOverToken == token &&
      service_.members().acceptTakeOver(token, uno, sid))
    session = service_.members().session(token);
  // The session found by token must also belong to the key's uno and sid, so a token cannot be
  // reused under another member.
  if (!session || session->uno != uno || session->sid != sid) {
    caller.keyProblem = "no such session";
    return caller;
  }
  caller.member = service_.members().memberByUno(uno);
  if (!caller.member) {
    caller.keyProblem = "no such member";
    return caller;
  }
  caller.session = *session;
  return caller;
}

std::string ApiHost::makeLogParam(const std::string& songId, const std::string& uno, int bit) {
  // Yields "songId_uno_bit_seconds_mac", with guests written as uno "0"; song 123 played at 320 by
  // a guest gives "123_0_320_<seconds>_" followed by 16 hex digits.
  std::string text = songId + "_" + (uno.empty() ? "0" : uno) + "_" + std::to_string(bit) + "_" +
                     std::to_string(static_cast<long long>(std::time(nullptr)));
  unsigned char mac[32];
  unsigned int len = 0;
  HMAC(EVP_sha256(), macKey_.data(), static_cast<int>(macKey_.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &len);
  static const char* hex = "0123456789abcdef";
  text += "_";
  // Only the first 8 of the 32 MAC bytes are kept, as 16 hex digits.
  for (int i = 0; i < 8; ++i) {
    text += hex[mac[i] >> 4];
    text += hex[mac[i] & 15];
  }
  return text;
}

bool ApiHost::checkLogParam(const std::string& param, std::string& songId, std::string& uno) {
  auto parts = splitKeep(param, '_');
  // Exactly five parts are required, which also guarantees that rfind below finds a '_'.
  if (parts.size() != 5) return false;
  auto pos = param.rfind('_');
  // The MAC is recomputed over everything before the last '_', exactly the text makeLogParam
  // signed.
  std::string text = param.substr(0, pos);
  unsigned char mac[32];
  unsigned int len = 0;
  HMAC(EVP_sha256(), macKey_.data(), static_cast<int>(macKey_.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &len);
  static const char* hex = "0123456789abcdef";
  std::string want;
  for (int i = 0; i < 8; ++i) {
    want += hex[mac[i] >> 4];
    want += hex[mac[i] & 15];
  }
  // The bit and issue time are covered by the MAC but are not checked here; a parameter stays
  // valid for as long as the key does.
  if (param.substr(pos + 1) != want) return false;
  songId = parts[0];
  // The guest marker "0" becomes an empty uno again.
  uno = parts[1] == "0" ? "" : parts[1];
  return true;
}

std::string ApiHost::imageUrl(const std::string& albumId, int size) const {
  // The player puts "https:" in front of these. Large pictures are JPEG; small ones PNG, except
  // for albums with an even number, which are JPEG too (real image hosts serve either).
  const bool evenAlbum = !albumId.empty() && (albumId.back() - '0') % 2 == 0;
  const ImageFormat format = size == 82 && !evenAlbum ? ImageFormat::Png : ImageFormat::Jpeg;
  // The address starts with "//" and no scheme, matching the prefix the player adds.
  return "//" + service_.config().bindAddress + ":" + std::to_string(service_.imagePort()) + "/" +
         Catalogue::pictureName(albumId, size, format);
}

bool ApiHost::memberMatches(const Form& form, const Caller& caller) const {
  // A guest never matches; a signed-in member matches only when the form's unm is its own uno.
  return caller.signedIn() && form.get("unm") == caller.member->uno;
}

void ApiHost::handle(const HttpRequest& request, HttpExchange& exchange) {
  ApiRecord record;
  record.time = localTimeText();
  record.path = request.path;
  // Only the record is cut to 64 KiB; the full body is still parsed below.
  record.body = request.body.size() > 64 * 1024 ? request.body.substr(0, 64 * 1024) : request.body;

  // Every path below ends in reply, so each request is recorded exactly once with its final status
  // and code.
  auto reply = [&](Answer answer) {
    record.status = answer.status;
    record.code = answer.code;
    service_.recorder().addApi(record);
    exchange.send(HttpResponse::json(answer.body.dump(), answer.status));
  };

  if (request.method != "POST") {
    Answer a{405, shapeR("E00405", "DATA", "POST only"), "E00405"};
    return reply(a);
  }

  // Crash logs are multipart bodies, not forms, so they are handled before Form::parse and skip
  // the service-field checks.
  if (request.path == "/pcplayer/etc/crashLog.json") {
    Answer a = crashLog(request, record.fields, record.member);
    return reply(a);
  }

  Form form = Form::parse(request.body);
  if (!form.valid()) {
    Answer a{400, shapeR(kMissing, "DATA", form.error()), kMissing};
    return reply(a);
  }
  // Fields are copied into the record before masking so that maskSecrets covers them too.
  record.fields = form.items();
  maskSecrets(record);
  const std::string& path = request.path;
  // Checked before identify, so a request without these fields never looks up or takes over a
  // session.
  if (form.get("svc") != "WA" || !form.has("apvn") || !form.has("ovn")) {
    Answer a{200, shapeR(kMissing, "DATA", "svc, apvn and ovn are required"), kMissing};
    return reply(a);
  }
  // uxslk carries the encrypted key and ualt the optional takeover token.
  Caller caller = identify(form.get("uxslk"), form.get("ualt"));
  if (caller.signedIn()) record.member = caller.member->uno;

  Answer answer;
  if (path == "/pcplayer/auth/j_Member_Login.json") answer = signIn(form, caller);
  else if (path == "/pcplayer/player/jPlayerSongList.json") answer = songList(form);
  else if (path == "/pcplayer/player/jStmInfo.json") answer = streamInfo(form, caller);
  else if (path == "/pcplayer/player/jPlayerMvList.json") answer = videoList(form);
  else if (path == "/pcplayer/player/jMvStmInfo.json") answer = videoStreamInfo(form, caller);
  else if (path == "/pcplayer/player/jArtistRelateMvList.json") answer = artistVideos(form);
  else if (path == "/Includes/Commons/Module/jMusicLikeProc.json") answer = like(form, caller, true);
  else if (path == "/Includes/Commons/Module/jMusicLikeCancel.json") answer = like(form, caller, false);
  else if (path == "/pcplayer/myMusic/jMyAlbumSongAdd.json") answer = albumAdd(form, caller);
  else if (path == "/myMusic/jGetMyAlbum.json") answer = myAlbums(form, caller);
  else if (path == "/myMusic/jSetNewAlbum.json") answer = newAlbum(form, caller);
  else if (path == "/pcplayer/player/jPlayerSyncListProc.json") answer = syncUpload(form, caller);
  else if (path == "/pcplayer/player/jPlayerSyncList.json") answer = syncDownload(caller);
  else if (path == "/pcplayer/player/jStmLog.json") answer = playLog(form, caller);
  else if (path == "/pcplayer/player/jFullStmLog.json") answer = fullPlayLog(form, caller);
  else if (path == "/pcplayer/player/jStmCntProc.json") answer = streamCount(form, caller);
  else if (path == "/pcplayer/etc/jStat.json") answer = statistics(form);
  else if (path == "/pcplayer/j_UpdateInfo.json") answer = updateInfo(form);
  else if (path == "/pcplayer/download/jCheckPaidItemMultiDown.json") answer = checkPaid(form, caller);
  else if (path == "/pcplayer/download/jDownloadFileInfo.json") answer = fileInfo(form, caller);
  else answer = Answer{404, shapeR("E00404", "DATA", "unknown endpoint"), "E00404"};
  // Unknown paths get 404, recorded like any other answer.
  reply(answer);
}

ApiHost::Answer ApiHost::signIn(const Form& form, const Caller& caller) {
  SignInOutcome outcome;
  // Ticket sign-in wins over id and password, which win over continuing the key's session; with
  // none of these the answer is I00004.
  if (form.has("uxt")) {
    outcome = service_.members().signInWithTicket(form.get("uxt"), form.get("uxn"), form.get("uxd"));
  } else if (form.has("uxd") || form.has("uxx")) {
    // Sending only one of id and password yields I00001 without contacting the member store.
    if (form.get("uxd").empty() || form.get("uxx").empty()) outcome.code = "I00001";
    else outcome = service_.members().signIn(form.get("uxd"), form.get("uxx"));
  } else if (caller.signedIn()) {
    // Automatic sign-in: the session key alone names the member and its session goes on.
    outcome.code = "A00001";
    outcome.member = *caller.member;
    outcome.session = caller.session;
  } else {
    outcome.code = "I00004";
  }
  // Only A00001 answers carry member data, so only they are typed DataSet.
  Json body = shapeC(outcome.code, outcome.code == "A00001" ? "DataSet" : "DATA");
  // resultMsgCode is always present; it carries the member's notice only for I00006.
  if (outcome.code == "I00006") body.set("resultMsgCode", outcome.member.notice);
  else body.set("resultMsgCode", "");
  if (outcome.code == "A00001") {
    const Member& m = outcome.member;
    // MemProd is "0" for a member with a plan and "1" for one without.
    Json data = Json::object({{"MemAdult", yn(m.adult)},
                              {"MemAdultChk", yn(m.adultConfirmed)},
                              {"MemConf", "1"},
                              {"MemProd", m.plan ? "0" : "1"},
                              {"IsPwdChange", yn(m.pwChange)},
                              {"MemUno", m.uno},
                              {"MemToken", outcome.session.token},
                              {"MemId", m.id}});
    // A negative abusing count leaves ststmAbusingCnt out of the answer altogether.
    if (m.abusingCount >= 0) data.set("stmAbusingCnt", std::to_string(m.abusingCount));
    body.set("DataSet", Json::object({{"DATA", data}}));
  }
  return {200, body, outcome.code};
}

ApiHost::Answer ApiHost::songList(const Form& form) {
  // The list separator is ';' when the field holds one, otherwise ','.
  const auto ids = splitList(form.get("xgnm"), form.get("xgnm").find(';') != std::string::npos ? ';' : ',');
  if (ids.empty()) return {200, shapeC(kMissing, "DATA"), kMissing};
  Json rows = Json::array();
  int found = 0, held = 0;
  auto& catalogue = service_.catalogue();
  for (const auto& id : ids) {
    const Song* s = catalogue.song(id);
    // Unknown ids are skipped without an error, so a list of only unknown ids gets A00001 with no
    // rows.
    if (!s) continue;
    ++found;
    // Held-back songs count as found but are never listed.
    if (s->heldBack) {
      ++held;
      continue;
    }
    rows.push(Json::object({{"SONG_ID", s->id},
                            {"ALBUM_ID", s->albumId},
                            {"ALBUM", catalogue.album(s->albumId)->title},
                            {"SONG", s->title},
                            {"ARTIST_ID", s->artistId},
                            {"ARTIST", catalogue.artist(s->artistId)->name},
                            {"STM_YN", yn(s->streamable)},
                            {"DOWN_YN", yn(s->downloadable)},
                            {"MP3_YN", yn(s->downloadable)},
                            {"ADLT_YN", yn(s->adult)},
                            {"DURATION", std::to_string(s->durationSeconds)},
                            {"HOLD_YN", yn(s->heldBack)},
                            {"MV_YN", yn(s->hasVideo)}}));
  }
  // Every known song withdrawn at the rights holder's request: nothing may be added.
  if (found > 0 && held == found) return {200, shapeC("E00005", "DATA"), "E00005"};
  Json body = shapeC("A00001", "DataSet");
  body.set("DataSet", Json::object({{"DATA", rows}}));
  return {200, body, "A00001"};
}

ApiHost::Answer ApiHost::streamInfo(const Form& form, Caller& caller) {
  const Song* song = service_.catalogue().song(form.get("xgnm"));
  // Both missing and empty xgnm get kMissing before the song's presence is considered.
  if (!form.has("xgnm") || form.get("xgnm").empty()) return {200, shapeR(kMissing, "DATA", kMissingText), kMissing};
  if (!song || song->heldBack) return {200, shapeR("E00004", "DATA", "곡 정보가 없습니다."), "E00004"};
  const int bit = normaliseBit(form.get("bit"));
  const bool member = caller.signedIn();
  const Member* m = member ? &*caller.member : nullptr;

  std::string code = "0";
  std::string anotherCheck;
  // A recent stream from another session of the same member sets code A00003, which also makes the
  // song unplayable below and sends a takeover offer back in ANOTHER_CHK.
  if (member && service_.members().otherRecentStream(m->uno, caller.session.token, service_.config().otherDeviceMinutes)) {
    // Another client of the same member streamed a moment ago: offer to take over.
    code = "A00003";
    anotherCheck = service_.members().offerTakeOver(m->uno, caller.session.token);
  }

  // Adult songs need a member who is both adult and confirmed as adult.
  const bool adultAllowed = !song->adult || (m && m->adultConfirmed && m->adult);
  // Guests and members without a plan always get the preview, as do songs that only have a
  // preview.
  const bool preview = song->preview || !member || !m->plan;
  const bool playable = song->licensed && song->streamable && adultAllowed && code == "0";
  std::string url;
  if (playable) {
    // A preview ignores the requested bit rate.
    AudioFormat format = preview ? AudioFormat::Preview : bit == 192 ? AudioFormat::Mp3_192 : AudioFormat::Mp3_320;
    url = "http://" + service_.config().bindAddress + ":" + std::to_string(service_.contentPort()) + "/songs/" +
          song->id + "_" + Catalogue::formatSuffix(format);
    // The stream is noted only when a URL is actually issued.
    if (member) service_.members().noteStream(caller.session.token);
  }
  const int duration = preview ? std::min(song->durationSeconds, Catalogue::kPreviewSeconds) : song->durationSeconds;
  // A play counts once a minute of it was heard, or half of a shorter song.
  const int logSecond = std::max(1, std::min(60, duration / 2 > 0 && duration < 120 ? duration / 2 : 60));

  std::string dpCount = "0", dpAmount = "0";
  int fullLeft = 0;
  {
    std::lock_guard lock(mutex_);
    if (m) {
      // operator[] creates a zero count for a member the first time it is read.
      dpCount = std::to_string(paidPlays_[m->uno]);
      dpAmount = std::to_string(paidPlays_[m->uno] * 7);
      // A member seen for the first time starts with three full tracks left.
      if (!fullTracksLeft_.count(m->uno)) fullTracksLeft_[m->uno] = 3;
      fullLeft = fullTracksLeft_[m->uno];
    }
  }
  // Plain lyrics: each line HTML-escaped, lines joined by the literal <br> the player splits at.
  std::string lyrics;
  // Lyric timestamps are dropped; only the text lines are sent.
  for (const auto& [ms, line] : song->lyrics) lyrics += (lyrics.empty() ? "" : "<br>") + htmlEscape(line);
  Json data = Json::object({{"LYRICS", lyrics},
                            {"SONG_LIKE_YN", yn(m && service_.members().liked(m->uno, song->id))},
                            {"SONG_DURATION", std::to_string(duration)},
                            {"PREVIEW_YN", yn(preview)},
                            {"LICENSE_YN", yn(song->licensed)},
                            {"STREAMING_LICENSE_YN", yn(song->licensed && song->streamable)},
                            {"FULLSTREAMSVCYN", yn(m && m->plan)},
                            {"FULLSTREAMCNT", std::to_string(m && !m->plan ? fullLeft : 0)},
                            {"DPMRSTM_YN", yn(m && song->paidPlan)},
                            {"MRSTM_YN", "N"},
                            {"MRSTM_MAX_NUM", "0"},
                            {"MRSTM_NUM", "0"},
                            {"ANOTHER_CHK", anotherCheck},
                            {"ADULT_YN", yn(song->adult)},
                            {"STREAMING_MP3_URL", url}});
  // A log parameter is issued only with a stream URL, so only a stream that was handed out can
  // later be reported to playLog.
  if (!url.empty()) {
    data.set("LOG_SECOND", std::to_string(logSecond));
    data.set("LOG_PARAM", makeLogParam(song->id, m ? m->uno : "", bit));
  }
  data.set("DPMRSTM_CNT", dpCount);
  data.set("DPMRSTM_AMT", dpAmount);
  data.set("DPMRSTM_POP_TYPE", m && song->paidPlan ? std::to_string(song->paidPopType) : "0");
  // Paid songs are priced at 7 here, matching the count * 7 amount above and in playLog.
  data.set("DPMRSTM_PRICE", song->paidPlan ? "7" : "0");
  data.set("DPMRSTM_PNT", "0");
  data.set("ABM_IMG_PATH", imageUrl(song->albumId, 500));
  data.set("ABM_IMG_PATH_82", imageUrl(song->albumId, 82));
  Json body = shapeR(code, "DATA");
  body.set("DATA0", data);
  return {200, body, code};
}

const VideoCatalogue& ApiHost::videos() {
  // The video catalogue is built from the song catalogue on the first call; call_once makes
  // concurrent first calls build it only once.
  std::call_once(videosOnce_, [this] { videos_ = std::make_unique<VideoCatalogue>(service_.catalogue()); });
  return *videos_;
}

namespace {

// The picture of a video is its album's large picture; the player prefixes "https://" + image host.
std::string videoPicturePath(const std::string& albumId) { return "/" + Catalogue::pictureName(albumId, 500, ImageFormat::Jpeg); }

}  // namespace

ApiHost::Answer ApiHost::videoList(const Form& form) {
  const auto ids = splitList(form.get("xgnm"), form.get("xgnm").find(';') != std::string::npos ? ';' : ',');
  if (ids.empty()) return {200, shapeC(kMissing, "DATA"), kMissing};
  auto& catalogue = service_.catalogue();
  Json rows = Json::array();
  for (const auto& id : ids) {
    const Video* v = videos().find(id);
    // Videos whose song is not in the catalogue are left out like unknown ids.
    const Song* s = v ? catalogue.song(v->songId) : nullptr;
    if (!s) continue;
    rows.push(Json::object({{"MV_ID", v->id},
                            {"MV_NAME", v->title},
                            {"MV_TCD", "1"},
                            {"ALBUM_ID", s->albumId},
                            {"ALBUM", catalogue.album(s->albumId)->title},
                            {"SONG_ID", s->id},
                            {"SONG", s->title},
                            {"ARTIST_ID", s->artistId},
                            {"ARTIST", catalogue.artist(s->artistId)->name},
                            {"STM_YN", yn(v->streamable)},
                            {"DOWN_YN", "N"},
                            {"MP3_YN", "N"},
                            {"ADLT_YN", yn(v->adult)},
                            {"DURATION", std::to_string(v->seconds)},
                            {"IMG_PATH", videoPicturePath(s->albumId)}}));
  }
  Json body = shapeC("A00001", "DataSet");
  body.set("DataSet", Json::object({{"DATA", rows}}));
  return {200, body, "A00001"};
}

ApiHost::Answer ApiHost::videoStreamInfo(const Form& form, Caller& caller) {
  // Takes its video id from "mv", unlike the song endpoints that use xgnm.
  if (form.get("mv").empty()) return {200, shapeR(kMissing, "DATA", kMissingText), kMissing};
  const Video* video = videos().find(form.get("mv"));
  const Song* song = video ? service_.catalogue().song(video->songId) : nullptr;
  if (!song) return {200, shapeR("E00004", "DATA", "영상 정보가 없습니다."), "E00004"};
  const bool member = caller.signedIn();
  const Member* m = member ? &*caller.member : nullptr;
  std::string code = "0";
  std::string anotherCheck;
  if (member && service_.members().otherRecentStream(m->uno, caller.session.token, service_.config().otherDeviceMinutes)) {
    code = "A00003";
    anotherCheck = service_.members().offerTakeOver(m->uno, caller.session.token);
  }
  const bool adultAllowed = !video->adult || (m && m->adultConfirmed && m->adult);
  const bool playable = video->licensed && video->streamable && adultAllowed && code == "0";
  std::string url;
  if (playable) {
    url = "http://" + service_.config().bindAddress + ":" + std::to_string(service_.contentPort()) + "/videos/" +
          video->file + ".mp4";
    // As in streamInfo, the stream is noted only when a URL was issued.
    if (member) service_.members().noteStream(caller.session.token);
  }
  // A video play counts once half of it was seen (a minute at most).
  const int logSecond = std::max(1, std::min(60, video->seconds / 2));
  std::string dpCount = "0";
  {
    std::lock_guard lock(mutex_);
    if (m) dpCount = std::to_string(paidPlays_[m->uno]);
  }
  Json data = Json::object({{"LYRICS", ""},
                            {"LYRICS_YN", "N"},
                            {"MV_DURATION", std::to_string(video->seconds)},
                            {"PREVIEW_YN", "N"},
                            {"LICENSE_YN", yn(video->licensed)},
                            {"STREAM_SERVICE_YN", yn(video->streamable)},
                            {"DPMRSTM_YN", yn(m && video->paidPlan)},
                            {"ANOTHER_CHK", anotherCheck},
                            {"MV_ADLT_YN", yn(video->adult)},
                            {"STREAMING_MP4_URL", url}});
  if (!url.empty()) {
    data.set("LOG_SECOND", std::to_string(logSecond));
    // Videos are signed with bit 0 against their song's id, so playLog reports them against the
    // song.
    data.set("LOG_PARAM", makeLogParam(song->id, m ? m->uno : "", 0));
  }
  data.set("DPMRSTM_CNT", dpCount);
  // The amount is the stored count times the same price of 7 used for songs.
  data.set("DPMRSTM_AMT", std::to_string(std::stoi(dpCount) * 7));
  data.set("DPMRSTM_POP_TYPE", m && video->paidPlan ? std::to_string(video->paidPopType) : "0");
  data.set("DPMRSTM_PRICE", video->paidPlan ? "7" : "0");
  data.set("DPMRSTM_PNT", "0");
  Json body = shapeR(code, "DATA");
  body.set("DATA0", data);
  return {200, body, code};
}

ApiHost::Answer ApiHost::artistVideos(const Form& form) {
  const std::string artistId = form.get("xxnm");
  if (artistId.empty()) return {200, shapeC(kMissing, "DATA"), kMissing};
  auto& catalogue = service_.catalogue();
  Json rows = Json::array();
  // Every video is scanned; a video matches through its song's artist.
  for (const Video& v : videos().videos()) {
    const Song* s = catalogue.song(v.songId);
    if (!s || s->artistId != artistId) continue;
    rows.push(Json::object({{"MV_ID", v.id},
                            {"MV_NAME", v.title},
                            {"ARTIST_ID", s->artistId},
                            {"ARTIST_NAME", catalogue.artist(s->artistId)->name},
                            {"SONG_ID", s->id},
                            {"SONG_NAME", s->title},
                            {"ALBUM_ID", s->albumId},
                            {"ALBUM_NAME", catalogue.album(s->albumId)->title},
                            {"DURATION", std::to_string(v.seconds)},
                            {"SONG_ADLT_YN", yn(v.adult)},
                            {"MV_TYPE_CODE", "1"},
                            {"IMG_PATH", videoPicturePath(s->albumId)},
                            {"STREAM_SERVICE_YN", yn(v.streamable)},
                            {"DOWN_SERVICE_YN", "N"},
                            {"DOWN_MP3_SERVICE_YN", "N"},
                            {"HOLD_BACK", "N"},
                            {"MV_SERVICE_YN", "Y"}}));
  }
  // Answers "0" even when the artist has no videos, unlike songList's A00001.
  Json body = shapeC("0", "DataSet");
  body.set("DataSet", Json::object({{"DATA", rows}}));
  return {200, body, "0"};
}

ApiHost::Answer ApiHost::like(const Form& form, const Caller& caller, bool liked) {
  if (!memberMatches(form, caller)) return {200, shapeR(kSignInNeeded, "DATA", kSignInNeededText), kSignInNeeded};
  // Only SONG_LIKE requests for a song that exists are accepted.
  if (form.get("mltp") != "SONG_LIKE" || !service_.catalogue().song(form.get("mlsq")))
    return {200, shapeR(kMissing, "DATA", kMissingText), kMissing};
  // E00021: the song was already in the requested state (a repeated like or cancel).
  bool changed = service_.members().setLike(caller.member->uno, form.get("mlsq"), liked);
  std::string code = changed ? "0" : "E00021";
  return {200, shapeR(code, "DATA"), code};
}

ApiHost::Answer ApiHost::albumAdd(const Form& form, const Caller& caller) {
  if (!memberMatches(form, caller)) return {200, shapeR(kSignInNeeded, "DATA", kSignInNeededText), kSignInNeeded};
  auto songs = splitKeep(form.get("xgnms"), ';');
  auto paths = splitKeep(form.get("mxlopths"), ';');
  auto flags = splitKeep(form.get("mxflgs"), ';');
  // The three ';' lists must pair up position by position; paths and flags are checked only for
  // their count and are not stored.
  if (form.get("xgnms").empty() || paths.size() != songs.size() || flags.size() != songs.size())
    return {200, shapeR(kMissing, "DATA", kMissingText), kMissing};
  std::vector<std::string> known;
  int errors = 0;
  for (const auto& id : songs) {
    const Song* s = service_.catalogue().song(id);
    // Unknown ids are counted in ErrCnt and left out, while the known ones are still added.
    if (!s) {
      ++errors;
      continue;
    }
    // Songs the rights holder restricts may not be collected at all.
    if (!s->licensed || s->heldBack) return {200, shapeR("M00002", "DATA"), "M00002"};
    known.push_back(id);
  }
  // mxnm names the member's target album; NoDataCnt is 1 when addToAlbum does not find it.
  AddSongsOutcome outcome = service_.members().addToAlbum(caller.member->uno, form.get("mxnm"), known);
  Json data = Json::object({{"MaxChk", outcome.overCap ? "true" : "false"},
                            {"OkCnt", std::to_string(outcome.added)},
                            {"NoDataCnt", outcome.albumFound ? "0" : "1"},
                            {"OverlapCnt", std::to_string(outcome.overlapping)},
                            {"ErrCnt", std::to_string(errors)}});
  Json body = shapeR("0", "DATA");
  body.set("DATA0", data);
  return {200, body, "0"};
}

ApiHost::Answer ApiHost::myAlbums(const Form& form, const Caller& caller) {
  if (!memberMatches(form, caller)) return {200, shapeR(kSignInNeeded, "DATA", kSignInNeededText), kSignInNeeded};
  Json rows = Json::array();
  for (const auto& album : service_.members().albums(caller.member->uno)) {
    std::string title;
    // Spaces become &nbsp; after escaping, so "My <b>" is sent as "My&nbsp;&lt;b&gt;".
    for (char c : htmlEscape(album.title)) title += c == ' ' ? std::string("&nbsp;") : std::string(1, c);
    rows.push(Json::object({{"MA_ID", album.id}, {"MA_TITLE", title}}));
  }
  Json body = shapeR("0", "DataSet");
  body.set("DataSet", Json::object({{"DATA", rows}}));
  return {200, body, "0"};
}

ApiHost::Answer ApiHost::newAlbum(const Form& form, const Caller& caller) {
  if (!memberMatches(form, caller)) return {200, shapeR(kSignInNeeded, "DATA", kSignInNeededText), kSignInNeeded};
  std::string name = form.get("albumName");
  // The limit counts bytes, not characters.
  if (name.empty() || name.size() > 200) return {200, shapeR(kMissing, "DATA", kMissingText), kMissing};
  std::string id = service_.members().createAlbum(caller.member->uno, name);
  Json body = shapeR("0", "DATA");
  body.set("DATA0", Json::object({{"newMyAlbumResult", id}}));
  return {200, body, "0"};
}

ApiHost::Answer ApiHost::syncUpload(const Form& form, const Caller& caller) {
  if (!caller.signedIn()) return {200, shapeR(kSignInNeeded, "DATA", kSignInNeededText), kSignInNeeded};
  // Uses only the key's session, not memberMatches, so no unm is needed.
  auto ids = splitKeep(form.get("lsi"), ',');
  auto paths = splitKeep(form.get("llp"), ',');
  // An empty lsi is refused, so an empty sync list can never be stored.
  if (form.get("lsi").empty() || ids.size() != paths.size() || ids.size() > 1000)
    return {200, shapeR(kMissing, "DATA", kMissingText), kMissing};
  for (size_t i = 0; i < ids.size(); ++i) {
    // A catalogue song has "N" as its path; a local file has id "0" and its path.
    bool ok = ids[i] == "0" ? !paths[i].empty() && paths[i] != "N" : digitsOnly(ids[i]) && paths[i] == "N";
    if (!ok) return {200, shapeR(kMissing, "DATA", kMissingText), kMissing};
  }
  // Stored only after every pair has passed, so one bad pair stores nothing.
  service_.members().setSyncList(caller.member->uno, ids, paths);
  return {200, shapeR("0", "DATA"), "0"};
}

ApiHost::Answer ApiHost::syncDownload(const Caller& caller) {
  if (!caller.signedIn()) return {200, shapeR(kSignInNeeded, "DATA", kSignInNeededText), kSignInNeeded};
  std::vector<std::string> ids, paths;
  // S00004 when this member has no stored sync list.
  if (!service_.members().syncList(caller.member->uno, ids, paths)) return {200, shapeR("S00004", "DATA"), "S00004"};
  std::string idText, pathText;
  for (size_t i = 0; i < ids.size(); ++i) {
    // The lists go back joined with ';', while syncUpload takes them separated by ','.
    if (i) idText += ";", pathText += ";";
    idText += ids[i];
    pathText += paths[i];
  }
  Json body = shapeR("0", "DATA");
  body.set("DATA1", Json::object({{"SYNC_SONGID", idText}, {"SYNC_FIlE", pathText}}));
  return {200, body, "0"};
}

ApiHost::Answer ApiHost::playLog(const Form& form, const Caller& caller) {
  std::string songId, uno;
  Json data = Json::object();
  // A guest parameter, whose uno is empty, is accepted from anyone; a member's parameter only from
  // that signed-in member.
  if (!checkLogParam(form.get("LOG_PARAM"), songId, uno) || (!uno.empty() && (!caller.signedIn() || caller.member->uno != uno))) {
    // The envelope is fine; the service refuses the report itself.
    data.set("rtnCd", "9001");
    Json body = shapeR("0", "DATA");
    body.set("DATA1", data);
    return {200, body, "0"};
  }
  data.set("rtnCd", "0");
  const Song* song = service_.catalogue().song(songId);
  // Guests get only rtnCd; the counters below change for signed-in callers only.
  if (caller.signedIn()) {
    const Member& m = *caller.member;
    std::lock_guard lock(mutex_);
    // Exactly one counter moves per report: paid plays for a paid song, else the full-track
    // allowance of a member without a plan, else a plan member's counted plays.
    if (song && song->paidPlan) {
      int count = ++paidPlays_[m.uno];
      data.set("DPMRSTM_YN", "Y");
      data.set("DPMRSTM_CNT", std::to_string(count));
      data.set("DPMRSTM_AMT", std::to_string(count * 7));
      data.set("DPMRSTM_POP_TYPE", std::to_string(song->paidPopType));
      data.set("DPMRSTM_PRICE", "7");
      data.set("DPMRSTM_PNT", "0");
    } else if (!m.plan) {
      if (!fullTracksLeft_.count(m.uno)) fullTracksLeft_[m.uno] = 3;
      int& left = fullTracksLeft_[m.uno];
      // The count stops at zero; further reports leave it there.
      if (left > 0) --left;
      data.set("FULLTRACK_STMCNT", std::to_string(left));
    } else if (m.countedPlays >= 0) {
      // The allowance starts at the member's countedPlays; with 10, three reports give RemainCnt 7
      // and Cnt 3.
      if (!countedLeft_.count(m.uno)) countedLeft_[m.uno] = m.countedPlays;
      int& left = countedLeft_[m.uno];
      if (left > 0) --left;
      data.set("RemainCnt", std::to_string(left));
      data.set("Cnt", std::to_string(m.countedPlays - left));
    }
  }
  Json body = shapeR("0", "DATA");
  body.set("DATA1", data);
  return {200, body, "0"};
}

ApiHost::Answer ApiHost::fullPlayLog(const Form& form, const Caller& caller) {
  // Only validates the caller and song; nothing is recorded.
  if (!memberMatches(form, caller)) return {200, shapeR(kSignInNeeded, "DATA"), kSignInNeeded};
  if (!service_.catalogue().song(form.get("xgnm"))) return {200, shapeR(kMissing, "DATA"), kMissing};
  return {200, shapeR("0", "DATA"), "0"};
}

ApiHost::Answer ApiHost::streamCount(const Form& form, const Caller& caller) {
  // Guests are counted too (their unm is empty); a member's unm must be its own.
  if (!form.get("unm").empty() && !memberMatches(form, caller))
    return {200, shapeR(kSignInNeeded, "DATA"), kSignInNeeded};
  const Song* s = service_.catalogue().song(form.get("xgnm"));
  // The album and artist sent must be those of the song in the catalogue.
  if (!s || form.get("axnm") != s->albumId || form.get("xxnm") != s->artistId)
    return {200, shapeR(kMissing, "DATA"), kMissing};
  return {200, shapeR("0", "DATA"), "0"};
}

ApiHost::Answer ApiHost::statistics(const Form& form) {
  auto unos = splitKeep(form.get("memUno"), ';');
  auto codes = splitKeep(form.get("code"), ';');
  auto times = splitKeep(form.get("dt"), ';');
  // All three fields must be present with the same number of ';' items; member numbers and times
  // are not checked further.
  bool ok = form.has("memUno") && form.has("code") && form.has("dt") && unos.size() == codes.size() &&
            codes.size() == times.size();
  for (size_t i = 0; ok && i < codes.size(); ++i)
    ok = codes[i].empty() || codes[i] == "INSTALL" || codes[i] == "LAUNCH_MANUAL" || codes[i] == "LAUNCH_AUTO";
  // This endpoint alone answers invalid input with HTTP 400.
  if (!ok) return {400, shapeR(kMissing, "DATA", kMissingText), kMissing};
  return {200, shapeR("0", "DATA"), "0"};
}

ApiHost::Answer ApiHost::crashLog(const HttpRequest& request, std::vector<std::pair<std::string, std::string>>& fields,
                                  std::string& member) {
  std::string error;
  auto parts = parseMultipart(request.header("content-type"), request.body, error);
  if (!parts) return {400, shapeR(kMissing, "DATA", error), kMissing};
  const MultipartPart* file = nullptr;
  std::string key;
  for (const auto& part : *parts) {
    // Only a part named "log" with a file name counts as the upload; when there are several, the
    // last one is kept.
    if (part.name == "log" && !part.fileName.empty()) {
      file = &part;
      continue;
    }
    // Plain values arrive in the ANSI code page, not percent-encoded.
    auto text = cp949ToUtf8(part.data);
    fields.emplace_back(part.name, text ? *text : part.data);
    // The key is taken from the raw part, before any conversion.
    if (part.name == "uxslk") key = part.data;
  }
  if (!file) return {400, shapeR(kMissing, "DATA", "the log file part is missing"), kMissing};
  // No takeover token is passed, so an upload cannot revive a session.
  Caller caller = identify(key, "");
  if (caller.signedIn()) member = caller.member->uno;
  std::uint64_t number;
  {
    std::lock_guard lock(mutex_);
    // Incremented under the lock so concurrent uploads never share a number.
    number = ++uploadCount_;
  }
  // The stored name never comes from the client: only the sequence number is used.
  const std::string stored = service_.config().dataDir + "/uploads/" + std::to_string(number) + "-" +
                             std::to_string(static_cast<long long>(std::time(nullptr))) + ".log";
  {
    // ofstream does not create directories, so a missing uploads folder ends in the 500 answer
    // below.
    std::ofstream out(stored, std::ios::binary);
    out.write(file->data.data(), static_cast<std::streamsize>(file->data.size()));
    if (!out) return {500, shapeR("E00500", "DATA", "cannot store the upload"), "E00500"};
  }
  UploadRecord upload;
  upload.time = localTimeText();
  upload.member = member;
  // The client's file name is kept only in the record, never in the stored path.
  upload.fileName = file->fileName;
  upload.storedPath = stored;
  upload.size = file->data.size();
  upload.fields = fields;
  service_.recorder().addUpload(upload);
  return {200, shapeR("0", "DATA"), "0"};
}

ApiHost::Answer ApiHost::updateInfo(const Form& form) {
  std::string version, mainUrl, updaterUrl;
  {
    std::lock_guard lock(mutex_);
    version = updateVersion_;
    mainUrl = updateMainUrl_;
    updaterUrl = updateUpdaterUrl_;
  }
  // A version set through setUpdate wins over the configured one.
  if (version.empty()) version = service_.config().updateVersion;
  const std::string downloads = "http://" + service_.config().bindAddress + ":" + std::to_string(service_.downloadPort());
  Json body = shapeC("0", "DATA");
  // With no version at all, both apps announce the caller's own apvn, so the player sees nothing
  // newer.
  if (version.empty()) {
    // No update: the announced versions are the caller's own, which are never newer.
    body.set("updaterApp", Json::object({{"version", form.get("apvn")}, {"url", ""}}));
    body.set("mainApp", Json::object({{"version", form.get("apvn")}, {"url", ""}, {"date", ""}, {"info", ""}, {"forceYN", "N"}}));
  } else {
    // Without a configured URL the main package is served from the download port under the
    // version's name.
    if (mainUrl.empty()) mainUrl = downloads + "/update/zemyomusic-" + version + ".zip";
    // The updater always announces the caller's own version; updaterUrl is passed through even
    // when empty.
    body.set("updaterApp", Json::object({{"version", form.get("apvn")}, {"url", updaterUrl}}));
    body.set("mainApp", Json::object({{"version", version},
                                      {"url", mainUrl},
                                      {"date", localTimeText().substr(0, 10)},
                                      {"info", "새 버전 " + version + "이 나왔습니다."},
                                      {"forceYN", "N"}}));
  }
  return {200, body, "0"};
}

ApiHost::Answer ApiHost::checkPaid(const Form& form, const Caller& caller) {
  if (!memberMatches(form, caller)) return {200, shapeR(kSignInNeeded, "DATA", kSignInNeededText), kSignInNeeded};
  // Ids and bit rates are '^'-separated lists paired by position.
  auto ids = splitKeep(form.get("xgnm"), '^');
  auto bits = splitKeep(form.get("mbit"), '^');
  if (form.get("xgnm").empty() || ids.size() != bits.size()) return {200, shapeR(kMissing, "DATA", kMissingText), kMissing};
  Json rows = Json::array();
  for (size_t i = 0; i < ids.size(); ++i) {
    const Song* s = service_.catalogue().song(ids[i]);
    // "192" stays 192, "FLAC", "flac" and "1000" become FLAC, and anything else becomes 320.
    std::string bit = bits[i] == "192" ? "192" : (bits[i] == "FLAC" || bits[i] == "flac" || bits[i] == "1000") ? "FLAC" : "320";
    // Downloading needs a licensed, downloadable song that is not held back, and a member with a
    // plan.
    const bool can = s && s->downloadable && s->licensed && !s->heldBack && caller.member->plan;
    const DownloadNames names = downloadNames(ids[i]);
    rows.push(Json::object({{"SONG_ID", ids[i]},
                            {"XBIT", bit},
                            {"SONG_NAME", !names.title.empty() ? names.title : s ? s->title : std::string()},
                            {"XSVC", "P"},
                            {"FFLAG", "1"},
                            {"FLACSVC", yn(bit == "FLAC")},
                            {"DOWN_YN", yn(can)},
                            {"DOWN_FLAG", can ? "P" : "N"}}));
  }
  Json body = shapeR("0", "DataSet");
  body.set("DataSet", Json::object({{"DATA", rows}}));
  return {200, body, "0"};
}

ApiHost::Answer ApiHost::fileInfo(const Form& form, const Caller& caller) {
  // This endpoint uses its own envelope rather than shape R or C.
  auto result = [](const std::string& code) {
    return Json::object({{"RESULT", Json::object({{"RESULT_CD", code}})}});
  };
  if (!memberMatches(form, caller)) return {200, result("DP002"), "DP002"};
  const Song* s = service_.catalogue().song(form.get("xgnm"));
  if (!s || !s->downloadable || !s->licensed || s->heldBack || !caller.member->plan) return {200, result("DP001"), "DP001"};
  const std::string bit = form.get("xbit");
  // FLAC is chosen by either xbit or flacsvc; otherwise "192" gives 192 and anything else 320.
  const bool flac = bit == "FLAC" || form.get("flacsvc") == "Y";
  PurchaseFile file{s->id, flac ? AudioFormat::Flac : bit == "192" ? AudioFormat::Mp3_192 : AudioFormat::Mp3_320};
  // The purchase ticket becomes the last part of the download URL.
  const std::string ticket = service_.members().issuePurchase(caller.member->uno, file);
  const auto& catalogue = service_.catalogue();
  const DownloadNames names = downloadNames(s->id);
  // Album and artist names come from the overrides when set, else from the catalogue.
  Json song = Json::object({{"ABM_TITLE", !names.album.empty() ? names.album : catalogue.album(s->albumId)->title},
                            {"ABM_TRACK", std::to_string(s->track)},
                            {"CD_NO", std::to_string(s->cd)},
                            {"ARTIST_TITLE", !names.artist.empty() ? names.artist : catalogue.artist(s->artistId)->name},
                            {"DOWN_URL", "http://" + service_.config().bindAddress + ":" +
                                             std::to_string(service_.downloadPort()) + "/purchase/" + ticket},
                            {"DRM_TYPE", flac ? "flac" : "mp3"}});
  Json body = result("DP000");
  body.set("SONG_LIST", Json::object({{"SONG", Json::array({song})}}));
  return {200, body, "DP000"};
}

}  // namespace service
