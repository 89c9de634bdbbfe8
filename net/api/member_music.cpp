/*
 * Builds the requests for the member's likes, albums and synced play list and reads their answers
 * into result structs. Each request goes through the call template, which copies the transport
 * outcome and, for a parsed 200 answer, the result code and type. Each function then reads its own
 * DATA record or rows only when the answer parsed, and some also require code "0".
 */
#include "net/api/member_music.h"

#include "net/api_call.h"

namespace net::api {

namespace {

// The ApiResult is returned as well so callers can read the answer's records; code and retType
// stay empty unless the status is 200 and the body parsed.
template <typename Result>
ApiResult call(const ApiEndpoint& endpoint, const ApiRequest& request, Result& out) {
  ApiResult r = callApi(endpoint, request);
  out.url = r.url;
  out.status = r.status;
  out.parsed = r.parsed;
  out.parseError = r.parseError;
  if (r.status == 200 && r.parsed) {
    out.code = r.code;
    out.retType = r.answer.retType();
  }
  return r;
}

// No separator before the first item: {"1","2"} with ';' gives "1;2", and an empty vector gives
// "".
std::string join(const std::vector<std::string>& items, char separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += items[i];
  }
  return out;
}

// Every "&nbsp;" as a blank (album titles arrive with them). Built anew rather than replaced in
// place, which also keeps GCC's overlap check quiet.
std::string withBlanks(const std::string& text) {
  static const std::string entity = "&nbsp;";
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  // Each match copies the text before it plus one blank and resumes after the six-character
  // entity; "A&nbsp;B" becomes "A B", and the text after the last match is appended below.
  for (std::size_t at; (at = text.find(entity, pos)) != std::string::npos; pos = at + entity.size()) {
    out.append(text, pos, at - pos);
    out += ' ';
  }
  out.append(text, pos, std::string::npos);
  return out;
}

// Empty, non-numeric or out-of-range text counts as 0; stoi reads a leading number, so "12x" gives
// 12.
int toInt(const std::string& text) {
  try {
    return text.empty() ? 0 : std::stoi(text);
  } catch (...) {
    return 0;
  }
}

}  // namespace

// There is always at least one entry: "" gives one empty entry, "a;;b" gives "a", "", "b", and
// "a;" gives "a", "".
std::vector<std::string> splitKeepEmpty(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (;;) {
    const auto at = text.find(separator, pos);
    out.push_back(text.substr(pos, at == std::string::npos ? std::string::npos : at - pos));
    if (at == std::string::npos) break;
    pos = at + 1;
  }
  return out;
}

SimpleResult requestLike(const std::string& mediaId, bool cancel) {
  const ApiEndpoint& endpoint = cancel ? endpoints::kLikeCancel : endpoints::kLike;
  ApiRequest request(endpoint);
  // Only the result code is read back, which likeToggled then judges.
  request.addLiteral("&mltp=SONG_LIKE").add("mlsq", mediaId);
  SimpleResult out;
  call(endpoint, request, out);
  return out;
}

AlbumAddResult requestAddToMyAlbum(const std::string& albumId, const std::vector<std::string>& mediaIds) {
  ApiRequest request(endpoints::kMyAlbumSongAdd);
  // The flag lists hold one entry per id so they line up by position; two ids give "W;W" and
  // "1;1".
  request.add("mxnm", albumId)
      .add("xgnms", join(mediaIds, ';'))
      .add("mxlopths", join(std::vector<std::string>(mediaIds.size(), "W"), ';'))
      .add("mxflgs", join(std::vector<std::string>(mediaIds.size(), "1"), ';'));
  AlbumAddResult out;
  ApiResult r = call(endpoints::kMyAlbumSongAdd, request, out);
  // The counts are read whatever the result code; a missing or non-numeric count becomes 0.
  if (r.status == 200 && r.parsed) {
    const ApiRecord d = r.answer.data("DATA0");
    out.maxChk = d.text("MaxChk");
    out.okCount = toInt(d.text("OkCnt"));
    out.noDataCount = toInt(d.text("NoDataCnt"));
    out.overlapCount = toInt(d.text("OverlapCnt"));
    out.errorCount = toInt(d.text("ErrCnt"));
  }
  return out;
}

MyAlbumsResult requestMyAlbums() {
  ApiRequest request(endpoints::kMyAlbums);
  MyAlbumsResult out;
  ApiResult r = call(endpoints::kMyAlbums, request, out);
  if (r.status == 200 && r.parsed && out.code == "0") {
    for (const ApiRecord& row : r.answer.rows()) {
      // One album per row, in the answer's order.
      out.albums.emplace_back(row.text("MA_ID"), withBlanks(row.text("MA_TITLE")));
    }
  }
  return out;
}

NewAlbumResult requestNewAlbum(const std::string& name) {
  ApiRequest request(endpoints::kNewMyAlbum);
  request.add("albumName", name);
  NewAlbumResult out;
  ApiResult r = call(endpoints::kNewMyAlbum, request, out);
  if (r.status == 200 && r.parsed && out.code == "0") out.albumId = r.answer.data("DATA0").text("newMyAlbumResult");
  return out;
}

SimpleResult requestSyncUpload(const std::vector<SyncEntry>& entries) {
  std::vector<std::string> ids, paths;
  // A song with an id sends the id and path "N"; a local file sends "0" and its path, so both
  // lists keep one entry per song.
  for (const auto& e : entries) {
    const bool local = e.mediaId.empty();
    ids.push_back(local ? "0" : e.mediaId);
    paths.push_back(local ? e.filePath : "N");
  }
  ApiRequest request(endpoints::kSyncListProc);
  request.addLiteral("&sptf=4").add("lsi", join(ids, ',')).add("llp", join(paths, ','));
  SimpleResult out;
  call(endpoints::kSyncListProc, request, out);
  return out;
}

SyncDownloadResult requestSyncDownload() {
  ApiRequest request(endpoints::kSyncList);
  SyncDownloadResult out;
  ApiResult r = call(endpoints::kSyncList, request, out);
  if (r.status == 200 && r.parsed && out.code == "0") {
    // Both values stay as ";"-joined text, which splitKeepEmpty can split.
    const ApiRecord d = r.answer.data("DATA1");
    out.songIds = d.text("SYNC_SONGID");
    out.files = d.text("SYNC_FIlE");
  }
  return out;
}

}  // namespace net::api
