#pragma once
// The music videos of the demo catalogue. Every song marked with a video has one (its id is the
// song's with a leading 4 instead of 3, and the song's own id finds it too, as the catalogue pages
// hand song ids over); a second group exists for tests and benchmarks, one per case the player
// must handle (the movie box last, video only, sound only, adult, no licence, paid plan, 720p).
// Each video plays one of the generated test files (service/test_videos.h) from the content host.
#include <string>
#include <vector>

namespace service {

class Catalogue;

struct Video {
  std::string id;
  std::string title;
  std::string songId;  // the song the reports count
  std::string file;    // test video recipe name: "/videos/<file>.mp4" on the content host
  int seconds = 0;
  bool adult = false;
  bool licensed = true;
  bool streamable = true;
  bool paidPlan = false;
  int paidPopType = 0;
};

class VideoCatalogue {
public:
  explicit VideoCatalogue(const Catalogue& songs);
  const std::vector<Video>& videos() const { return videos_; }
  // By video id, or by the id of the song the video belongs to; null when there is none.
  const Video* find(const std::string& id) const;

private:
  std::vector<Video> videos_;
};

}  // namespace service
