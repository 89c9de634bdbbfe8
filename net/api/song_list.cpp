/*
 * Posts the song ids as "xgnm" and copies each row of "DataSet" → "DATA" into a SongRow. Every
 * field is the text the service sent, and a missing key gives an empty string.
 */
#include "net/api/song_list.h"

#include "net/api_call.h"

namespace net::api {

SongListResult requestSongList(const std::string& songIds) {
  ApiRequest request(endpoints::kSongList);
  request.add("xgnm", songIds);
  ApiResult r = callApi(endpoints::kSongList, request);
  SongListResult out;
  out.url = r.url;
  out.status = r.status;
  out.parsed = r.parsed;
  // A failed post or an unparsed body leaves code, retType and rows empty, so success() and
  // blockedByRightsHolder() both read false.
  if (r.status != 200 || !r.parsed) return out;
  out.code = r.code;
  out.retType = r.answer.retType();
  // An "E00005" answer stops here with no rows, which blockedByRightsHolder() then reports.
  if (!out.success() || out.retType != "DataSet") return out;
  for (const ApiRecord& row : r.answer.rows()) {
    SongRow s;
    s.songId = row.text("SONG_ID");
    s.albumId = row.text("ALBUM_ID");
    s.album = row.text("ALBUM");
    s.song = row.text("SONG");
    s.artistId = row.text("ARTIST_ID");
    s.artist = row.text("ARTIST");
    s.stmYN = row.text("STM_YN");
    s.downYN = row.text("DOWN_YN");
    s.mp3YN = row.text("MP3_YN");
    s.adltYN = row.text("ADLT_YN");
    s.duration = row.text("DURATION");
    s.holdYN = row.text("HOLD_YN");
    s.mvYN = row.text("MV_YN");
    out.rows.push_back(std::move(s));
  }
  return out;
}

}  // namespace net::api
