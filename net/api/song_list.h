#pragma once
// The song-list request ("/pcplayer/player/jPlayerSongList.json"): song ids from the web page in,
// the catalogue rows out. The play queue turns the rows into play items.
#include <string>
#include <vector>

namespace net::api {

// One row of "DataSet" → "DATA", every value as the service sent it.
struct SongRow {
  std::string songId, albumId, album, song, artistId, artist;
  std::string stmYN, downYN, mp3YN, adltYN, duration, holdYN, mvYN;
};

struct SongListResult {
  std::string url;
  int status = 0;
  bool parsed = false;
  std::string code;
  std::string retType;
  std::vector<SongRow> rows;  // filled on success when RetType is "DataSet"

  bool success() const { return status == 200 && parsed && (code == "A00001" || code == "0"); }
  // "E00005": the rights holder withdrew the songs; nothing may be added.
  bool blockedByRightsHolder() const { return status == 200 && parsed && code == "E00005"; }
};

// `songIds` is the list as the web page handed it over (separators included).
SongListResult requestSongList(const std::string& songIds);

}  // namespace net::api
