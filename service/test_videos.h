#pragma once
// Music-video files for the media engine's tests and benchmarks, made with libavcodec the first
// time each is asked for: H.264 + AAC in MP4 with the movie box first or last, video only, audio
// only, Motion JPEG in a QuickTime file, odd sizes, a 1080p clip for the decode benchmark, half a
// minute of 720p for the playback benchmark and a
// two-hour file with a tiny picture whose movie box is large (the parse benchmark).
#include <string>
#include <vector>

namespace service {

struct VideoRecipe {
  enum class Video { H264, Mjpeg, None };
  std::string name;  // the file is "<name>.mp4"
  Video video = Video::H264;
  int width = 640, height = 360, fps = 25;
  int seconds = 4;
  int keyInterval = 25;        // frames between key frames
  const char* preset = "veryfast";
  bool audio = true;           // AAC
  int audioRate = 44100, audioChannels = 2;
  bool moovFirst = true;
};

const std::vector<VideoRecipe>& testVideoRecipes();
const VideoRecipe* testVideoRecipe(const std::string& name);

// Encodes `recipe` into `path` (written under a temporary name and renamed into place).
bool encodeTestVideo(const std::string& path, const VideoRecipe& recipe, std::string& error);

// `<folder>/videos/<name>.mp4`, made on first use; services and tests sharing the folder take
// turns through a lock file so each video is encoded once. Empty with `error` on failure.
std::string testVideoFile(const std::string& folder, const std::string& name, std::string& error);

}  // namespace service
