/*
 * Builds the video list once, in the constructor, from the song catalogue, and answers lookups
 * with linear scans of it. Each song that has a video and is not held back gets one catalogue
 * video. Eight fixed test videos follow, all tied to the first plain song. Nothing changes the
 * vector after construction, so pointers from find() last as long as the object.
 */
#include "service/video_catalogue.h"

#include "service/catalogue.h"
#include "service/test_videos.h"

namespace service {

VideoCatalogue::VideoCatalogue(const Catalogue& songs) {
  // The length comes from the test video recipe; an unknown file gives 0 seconds.
  auto secondsOf = [](const std::string& file) {
    const VideoRecipe* r = testVideoRecipe(file);
    return r ? r->seconds : 0;
  };
  // The catalogue's own videos take the ordinary files in turn.
  const char* const rotation[] = {"mv_h264_aac", "mv_854x480", "mv_h264_aac_moov_last", "mv_720p"};
  int n = 0;
  std::string firstSong;
  for (const Song& s : songs.songs()) {
    // Checked before the video test, so a song without a video can be chosen; when no song
    // qualifies, the test videos get an empty songId.
    if (firstSong.empty() && s.streamable && s.licensed && !s.adult && !s.heldBack && !s.paidPlan) firstSong = s.id;
    if (!s.hasVideo || s.heldBack) continue;
    Video v;
    // Song "31234567" gives video "41234567".
    v.id = "4" + s.id.substr(1);
    v.title = s.title + " (M/V)";
    v.songId = s.id;
    // n counts only the videos made, so the 1st, 5th, 9th and so on play mv_h264_aac.
    v.file = rotation[n++ % 4];
    v.seconds = secondsOf(v.file);
    v.adult = s.adult;
    v.licensed = s.licensed;
    v.streamable = s.streamable;
    videos_.push_back(v);
  }
  // The test group, counted against the first plain song.
  struct Case {
    const char* id;
    const char* title;
    const char* file;
    bool adult, licensed, paid;
  };
  const Case cases[] = {
      {"49000001", "Test video", "mv_h264_aac", false, true, false},
      {"49000002", "Test video, movie box last", "mv_h264_aac_moov_last", false, true, false},
      {"49000003", "Test video without sound", "mv_video_only", false, true, false},
      {"49000004", "Test video, sound only", "mv_audio_only", false, true, false},
      {"49000005", "Test video, adult only", "mv_h264_aac", true, true, false},
      {"49000006", "Test video without licence", "mv_h264_aac", false, false, false},
      {"49000007", "Test video, 720p", "mv_720p", false, true, false},
      {"49000008", "Test video, paid plan", "mv_h264_aac", false, true, true},
  };
  for (const Case& c : cases) {
    Video v;
    v.id = c.id;
    v.title = c.title;
    v.songId = firstSong;
    v.file = c.file;
    v.seconds = secondsOf(v.file);
    v.adult = c.adult;
    v.licensed = c.licensed;
    v.paidPlan = c.paid;
    // Paid-plan test videos carry pop type 200 and all others 0; catalogue videos never set
    // paidPlan.
    v.paidPopType = c.paid ? 200 : 0;
    videos_.push_back(v);
  }
}

// An exact video id wins. A song id then finds that song's first catalogue video. Ids starting
// "49" are skipped in the song-id pass, so the first plain song's id never returns a test video.
const Video* VideoCatalogue::find(const std::string& id) const {
  for (const Video& v : videos_)
    if (v.id == id) return &v;
  for (const Video& v : videos_)
    if (v.songId == id && v.id[0] == '4' && v.id.compare(0, 2, "49") != 0) return &v;
  return nullptr;
}

}  // namespace service
