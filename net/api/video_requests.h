#pragma once
// The music-video requests: the video list for ids from the page, the stream information of one
// video, and an artist's related videos. The video player takes it from there.
#include <string>
#include <vector>

namespace net::api {

struct VideoRow {
  std::string mvId, albumId, album, artistId, artist, songId, song, mvTcd;
  std::string stmYN, downYN, mp3YN, adltYN, duration;
  std::string mvName, imagePath;  // imagePath already prefixed with "https://" + image host
};

struct VideoListResult {
  int status = 0;
  bool parsed = false;
  std::string code;
  std::vector<VideoRow> rows;
  bool success() const { return status == 200 && parsed && (code == "A00001" || code == "0"); }
};
// "&xgnm=" + ids + "&pt=1".
VideoListResult requestVideoList(const std::string& videoIds);

struct VideoStreamInfoResult {
  int status = 0;
  bool parsed = false;
  std::string code, retType, retMsg;
  bool lyricsYN = false, preview = false, streamService = false, adult = false;
  bool licensed = true;  // LICENSE_YN; a missing value does not refuse the video
  bool dpmrstm = false;
  int dpmrstmPopType = 0;
  std::string dpmrstmCount, dpmrstmAmount;
  std::string lyrics, streamUrl, logParam, anotherChk;
  int logSecond = -1;
  bool accepted() const {
    return status == 200 && parsed && (code == "0" || code == "A00003") && retType == "DATA";
  }
};
// "&bit=" + video quality, "&cdn=http&mv=" + id, "&ualt=" + take-over token.
VideoStreamInfoResult requestVideoStreamInfo(const std::string& videoId, int videoQuality,
                                             const std::string& takeOverToken);

struct ArtistVideo {
  std::string mvId, albumId, albumName, mvName, artistId, artistName, songId, songName, imagePath;
  std::string duration;  // DURATION, seconds as the service writes them
  std::string adultYN;   // SONG_ADLT_YN
};
struct ArtistVideosResult {
  int status = 0;
  bool parsed = false;
  std::string code;
  std::vector<ArtistVideo> videos;  // imagePath already prefixed with "https://" + image host
};
ArtistVideosResult requestArtistVideos(const std::string& artistId);

}  // namespace net::api
