// The media engine against FFmpeg's own tools, side by side in one run (these machines are noisy):
//   parse    MP4 header parse of a two-hour file vs `ffprobe` on the same file
//   decode   H.264 decode + BGRX of a 1080p clip vs `ffmpeg -i clip -f null -`
//   audio    CPU seconds per minute of a music video's sound: read, AAC decode, volume, the audio
//            renderer and the sound library (decoding the WAV stream, mixing) into its WAV output
// The first two print both times and the ratio (theirs / ours: above 1.0 means we are faster).
//   media_bench [parse|decode|audio|all] [video folder]
#include <sys/resource.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/containers/mp4_container.h"
#include "media/decoders/decoder.h"
#include "media/pipeline/media_player.h"
#include "service/test_videos.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

std::string video(const std::string& folder, const char* name) {
  std::string error;
  std::fprintf(stderr, "preparing %s (made once)...\n", name);
  std::string path = service::testVideoFile(folder, name, error);
  if (path.empty()) std::fprintf(stderr, "%s: %s\n", name, error.c_str());
  return path;
}

// Wall time of a shell command, best of `runs`.
double commandTime(const std::string& command, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return -1;
    best = std::min(best, seconds(t0));
  }
  return best;
}

void report(const char* what, double ours, double theirs, const char* them) {
  std::printf("%-8s ours %.3f s, %s %.3f s, ratio %.2fx\n", what, ours, them, theirs, theirs / ours);
}

void benchParse(const std::string& folder) {
  const std::string path = video(folder, "mv_long_2h");
  if (path.empty()) return;
  double best = 1e9;
  int samples = 0;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    media::MP4Container c;
    if (!c.open(path, "rb") || c.parse() < 0) {
      std::printf("parse    failed\n");
      return;
    }
    samples = c.streamInfo().totalFrames;
    best = std::min(best, seconds(t0));
  }
  const double theirs = commandTime("ffprobe -v error -show_entries format=duration '" + path + "'", 5);
  std::printf("parse    %d samples in the tables\n", samples);
  report("parse", best, theirs, "ffprobe");
}

void benchDecode(const std::string& folder) {
  const std::string path = video(folder, "mv_1080p");
  if (path.empty()) return;
  double best = 1e9;
  int pictures = 0;
  for (int run = 0; run < 3; ++run) {
    const auto t0 = Clock::now();
    media::MP4Container c;
    if (!c.open(path, "rb") || c.parse() < 0) return;
    int video = -1;
    for (int i = 0; i < c.streamInfo().trackCount; ++i)
      if (c.trackInfo(i)->type == media::TrackType::Video) video = i;
    if (video < 0) return;
    const media::TrackInfo& t = *c.trackInfo(video);
    media::ICFDecoder* d = media::CFT::createDecoder(t.codec);
    media::DecoderInput in;
    in.rateOrWidth = t.width();
    in.channelsOrHeight = t.height();
    if (!d || d->configure(t.config, in) < 0) return;
    std::vector<std::uint8_t> sample(static_cast<std::size_t>(c.streamInfo().largestSample) + 64);
    std::vector<std::uint8_t> picture(media::kMaxPictureBytes);
    pictures = 0;
    bool key = false;
    for (;;) {
      int track = -1;
      std::uint64_t time = 0;
      const int n = c.readFrame(&track, &time, sample.data(), static_cast<int>(sample.size()));
      if (n < 0) break;
      if (track != video) continue;
      if (d->decode(sample.data(), n, picture.data(), static_cast<int>(picture.size()), &key, true) > 0) ++pictures;
    }
    while (d->decode(nullptr, 0, picture.data(), static_cast<int>(picture.size()), &key, true) > 0) ++pictures;
    media::CFT::releaseDecoder(d);
    best = std::min(best, seconds(t0));
  }
  const double theirs = commandTime("ffmpeg -nostdin -v error -i '" + path + "' -f null -", 3);
  std::printf("decode   %d pictures of 1920x1080 to BGRX\n", pictures);
  report("decode", best, theirs, "ffmpeg");
}

double cpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class EndWaiter : public media::MediaEvent {
public:
  void onLoaderEvent(media::MediaProcessor*, int, int) override {}
  void onStartStreaming(media::MediaProcessor*) override {}
  void onStopped(media::MediaProcessor*) override {
    std::lock_guard lock(mutex);
    ended = true;
    cv.notify_all();
  }
  void onLoaderProgress(int) override {}
  void onSample(media::MediaProcessor*, int, const std::uint8_t*, int, std::uint64_t) override {}
  std::mutex mutex;
  std::condition_variable cv;
  bool ended = false;
};

void benchAudio(const std::string& folder) {
  const std::string path = video(folder, "mv_audio_only");
  if (path.empty()) return;
  // The WAV output takes the sound as fast as it is made, so CPU time is all that is measured.
  const std::string wav = "/tmp/media_bench_audio_" + std::to_string(::getpid()) + ".wav";
  soundlib::SoundLibrary library(soundlib::OutputConfig::wav(wav));
  library.init(-1, 44100, 0, 0);
  double seconds = 0;
  const double c0 = cpuSeconds();
  const auto t0 = Clock::now();
  for (int i = 0; i < 15; ++i) {
    media::FilePlayer player(library);
    EndWaiter end;
    if (player.open(path) != 0) return;
    player.setOwner(&end);
    player.play();
    std::unique_lock lock(end.mutex);
    end.cv.wait(lock, [&] { return end.ended; });
    seconds += player.durationMs() / 1000.0;
  }
  const double cpu = cpuSeconds() - c0;
  std::printf("audio    %.0f s of sound in %.2f s wall, %.3f CPU s: %.3f CPU s per minute\n", seconds,
              std::chrono::duration<double>(Clock::now() - t0).count(), cpu, cpu / seconds * 60);
  std::remove(wav.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "all";
  const std::string folder = argc > 2 ? argv[2] : std::string(ZEMYO_BUILD_DIR) + "/test-videos";
  if (what == "parse" || what == "all") benchParse(folder);
  if (what == "decode" || what == "all") benchDecode(folder);
  if (what == "audio" || what == "all") benchAudio(folder);
  return 0;
}
