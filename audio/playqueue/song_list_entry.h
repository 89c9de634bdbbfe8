#pragma once
// One record of the service's song-list answer, as the play queue takes it over. Values are the
// answer's texts (UTF-8), unparsed.
#include <string>

namespace playqueue {

struct SongListEntry {
  std::string songId;    // SONG_ID
  std::string albumId;   // ALBUM_ID
  std::string album;     // ALBUM
  std::string song;      // SONG
  std::string artistId;  // ARTIST_ID
  std::string artist;    // ARTIST
  std::string stmYN;     // STM_YN
  std::string downYN;    // DOWN_YN
  std::string mp3YN;     // MP3_YN
  std::string adltYN;    // ADLT_YN: "Y" for adults only
  std::string duration;  // DURATION, seconds in decimal
  std::string holdYN;    // HOLD_YN
  std::string mvYN;      // MV_YN
};

}  // namespace playqueue
