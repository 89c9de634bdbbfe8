/*
 * Sends the two download requests to the service and reads their answers itself.
 * splitDownloadRequest turns the page's text into the two lists the paid-download check posts.
 * requestPaidItemCheck turns each row of a successful check into a numbered DownloadItem.
 * requestFileInformation asks for one item's album, artist, download address and type. Both go
 * through post, which logs the request, posts it and parses the body only when the status is 200.
 */
#include "download/download_requests.h"

#include "download/download_texts.h"
#include "net/api_answer.h"
#include "net/api_call.h"
#include "net/api_request.h"
#include "net/http_client.h"
#include "vexil/log.h"

namespace {

// Answers of both requests are read by this file rather than by the common call: their log lines
// name the parse error their own way.
struct Posted {
  std::string url;
  int status = 0;
  std::string body;
  net::ApiAnswer answer;
  bool parsed = false;
};

// parsed stays false for every status other than 200, so callers test status before parsed.
Posted post(const net::ApiEndpoint& endpoint, const net::ApiRequest& request) {
  Posted p;
  p.url = net::endpointUrl(endpoint);
  net::logRequest(p.url, request.body());
  p.status = httpPost(p.url, request.body(), p.body);
  if (p.status == 200) {
    p.parsed = p.answer.parse(p.body);
    if (!p.parsed) vexil::log("URL=[%s], responce=[200], parse=%d", p.url.c_str(), p.answer.parseError());
  }
  return p;
}

// The prefix ends with an open parenthesis that detail closes, so a 404 status ends the message
// with "(404)".
std::string checkFailed(const std::string& detail) { return download_texts::kCheckFailedPrefix + detail + ")"; }

}  // namespace

DownloadRequestLists splitDownloadRequest(const std::string& request) {
  DownloadRequestLists out;
  std::size_t pos = 0;
  // The <= reads the entry after the last ';'. For "a;" the second pass takes an empty entry at
  // pos 2 and skips it; an empty request gives one empty entry and empty lists.
  while (pos <= request.size()) {
    auto end = request.find(';', pos);
    if (end == std::string::npos) end = request.size();
    const std::string entry = request.substr(pos, end - pos);
    pos = end + 1;
    if (entry.empty()) continue;
    const auto caret = entry.find('^');
    const std::string id = entry.substr(0, caret);
    const std::string bit = caret == std::string::npos ? std::string() : entry.substr(caret + 1);
    // Both lists are tested so they stay aligned when the first id is empty. For "^5;b", songIds
    // becomes "^b" and bitRates becomes "5^".
    if (!out.songIds.empty() || !out.bitRates.empty()) {
      out.songIds += "^";
      out.bitRates += "^";
    }
    out.songIds += id;
    out.bitRates += bit;
  }
  return out;
}

PaidCheckResult requestPaidItemCheck(const DownloadRequestLists& lists, int firstNumber) {
  using namespace net;
  ApiRequest request(endpoints::kPaidItemCheck);
  request.add("xgnm", lists.songIds).add("mbit", lists.bitRates);
  Posted p = post(endpoints::kPaidItemCheck, request);
  PaidCheckResult out;
  out.status = p.status;
  if (p.status != 200) {
    out.message = checkFailed(std::to_string(p.status));
    // Only the unreachable status offers a retry; other HTTP failures only show the message.
    out.offerRetry = p.status == kUnreachable;
    return out;
  }
  if (!p.parsed) {
    out.message = checkFailed("P");
    return out;
  }
  out.retCode = p.answer.resultCode();
  // Any RetCode but "0" is logged and shown inside the message, and no items are returned.
  if (out.retCode != "0") {
    vexil::log("URL=[%s], responce=[%s]", p.url.c_str(), out.retCode.c_str());
    out.message = checkFailed(out.retCode);
    return out;
  }
  out.ok = true;
  int number = firstNumber;
  for (const ApiRecord& row : p.answer.rows()) {
    auto item = std::make_shared<DownloadItem>();
    // Numbers run on across every row, including rows that cannot be purchased.
    item->number = number++;
    item->songId = row.text("SONG_ID");
    item->bitRate = row.text("XBIT");
    item->songName = row.text("SONG_NAME");
    item->service = row.text("XSVC");
    item->fileFlag = row.text("FFLAG");
    item->flacService = row.text("FLACSVC");
    item->downloadFlag = row.text("DOWN_FLAG");
    item->fileName = item->songName;
    // Only an explicit "N" blocks the song; any other or missing DOWN_YN leaves it waiting to
    // download.
    item->state = row.text("DOWN_YN") == "N" ? DownloadItem::NotPurchasable : DownloadItem::Waiting;
    out.items.push_back(std::move(item));
  }
  return out;
}

FileInformationResult requestFileInformation(const DownloadItem& item) {
  using namespace net;
  ApiRequest request(endpoints::kDownloadFileInfo);
  request.add("xgnm", item.songId)
      .add("xbit", item.bitRate)
      .add("xsvc", item.service)
      .add("flacsvc", item.flacService)
      .add("fflag", item.fileFlag);
  Posted p = post(endpoints::kDownloadFileInfo, request);
  FileInformationResult out;
  out.status = p.status;
  // Every failure leaves ok false and info empty; no message is built for this request.
  if (p.status != 200 || !p.parsed) return out;
  const auto results = p.answer.rowsOf("RESULT");
  // With no RESULT row the code is empty, so it fails the DP000 test and is logged as empty.
  const std::string code = results.empty() ? std::string() : results.front().text("RESULT_CD");
  if (code != "DP000") {
    vexil::log("URL=[%s], responce=[%s]", p.url.c_str(), code.c_str());
    return out;
  }
  // SONG_LIST → SONG: the first song (an array, or one object).
  const auto lists = p.answer.rowsOf("SONG_LIST");
  if (lists.empty()) return out;
  const rapidjson::Value* songList = lists.front().value();
  const auto it = songList->FindMember("SONG");
  if (it == songList->MemberEnd()) return out;
  const rapidjson::Value* first = nullptr;
  // first stays null when SONG is an empty array or neither an array nor an object.
  if (it->value.IsArray() && !it->value.Empty()) first = &it->value[0];
  else if (it->value.IsObject()) first = &it->value;
  const ApiRecord song(first);
  if (!song.exists()) return out;
  out.info.albumTitle = song.text("ABM_TITLE");
  out.info.albumTrack = song.text("ABM_TRACK");
  out.info.cdNumber = song.text("CD_NO");
  out.info.artistTitle = song.text("ARTIST_TITLE");
  out.info.downloadUrl = song.text("DOWN_URL");
  out.info.fileType = song.text("DRM_TYPE");
  out.ok = true;
  return out;
}
