// The media engine against FFmpeg's own tools, side by side in one run (these machines are noisy):
//   parse    MP4 header parse of a two-hour file vs `ffprobe` on the same file
//   decode   H.264 decode + BGRX of a 1080p clip vs `ffmpeg -i clip -f null -`
// Each prints both times and the ratio (theirs / ours: above 1.0 means we are faster).
//   media_bench [parse|decode|all] [video folder]
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/containers/mp4_container.h"
#include "media/decoders/decoder.h"
#include "service/test_videos.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds elapsed since `from`, taken from the steady clock so a change to the system clock cannot
// stretch or shrink a measured run.
double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Finds or makes the named test video under `folder`. An empty path means it could not be had; the
// reason from `error` then goes to stderr, and each caller skips its bench on an empty path.
std::string video(const std::string& folder, const char* name) {
  std::string error;
  std::fprintf(stderr, "preparing %s (made once)...\n", name);
  std::string path = service::testVideoFile(folder, name, error);
  if (path.empty()) std::fprintf(stderr, "%s: %s\n", name, error.c_str());
  return path;
}

// Wall time of a shell command, best of `runs`.
double commandTime(const std::string& command, int runs) {
  // 1e9 s is a start value that any real run beats, so min keeps the fastest run: runs of 0.42,
  // 0.39 and 0.45 s return 0.39.
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    // Output goes to /dev/null so the terminal's speed is not part of the figure. A nonzero exit
    // on any run returns -1 at once, without the remaining runs.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return -1;
    best = std::min(best, seconds(t0));
  }
  return best;
}

void report(const char* what, double ours, double theirs, const char* them) {
  // Prints the ratio as theirs / ours: ours 0.80 s against theirs 1.20 s prints 1.50x.
  std::printf("%-8s ours %.3f s, %s %.3f s, ratio %.2fx\n", what, ours, them, theirs, theirs / ours);
}

void benchParse(const std::string& folder) {
  const std::string path = video(folder, "mv_long_2h");
  if (path.empty()) return;
  double best = 1e9;
  int samples = 0;
  // Each of the five passes builds a fresh container and opens and parses the file again, so each
  // sample times the whole header read; only the best one counts.
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    media::MP4Container c;
    if (!c.open(path, "rb") || c.parse() < 0) {
      std::printf("parse    failed\n");
      return;
    }
    // The sample count is the same on every pass and is only printed, as a check of how much the
    // tables held.
    samples = c.streamInfo().totalFrames;
    best = std::min(best, seconds(t0));
  }
  // ffprobe is asked only for the duration, so it reads the header without decoding; the path is
  // single-quoted for the shell.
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
    // Building, opening and parsing the container are all inside the timed run, as ffmpeg's run
    // also opens the file itself. A failure here returns without printing anything.
    if (!c.open(path, "rb") || c.parse() < 0) return;
    int video = -1;
    // When there are several video tracks, the last one found is decoded.
    for (int i = 0; i < c.streamInfo().trackCount; ++i)
      if (c.trackInfo(i)->type == media::TrackType::Video) video = i;
    if (video < 0) return;
    const media::TrackInfo& t = *c.trackInfo(video);
    media::ICFDecoder* d = media::CFT::createDecoder(t.codec);
    media::DecoderInput in;
    in.rateOrWidth = t.width();
    in.channelsOrHeight = t.height();
    if (!d || d->configure(t.config, in) < 0) return;
    // Sized to the largest sample in the tables plus 64 bytes, so each readFrame fits in one
    // buffer.
    std::vector<std::uint8_t> sample(static_cast<std::size_t>(c.streamInfo().largestSample) + 64);
    std::vector<std::uint8_t> picture(media::kMaxPictureBytes);
    pictures = 0;
    bool key = false;
    for (;;) {
      int track = -1;
      std::uint64_t time = 0;
      // Returns the sample's size, or a negative value at the end of the file, which ends the
      // loop; the track index and time come back through the pointers.
      const int n = c.readFrame(&track, &time, sample.data(), static_cast<int>(sample.size()));
      if (n < 0) break;
      // Samples of other tracks, such as audio, are read but not decoded.
      if (track != video) continue;
      if (d->decode(sample.data(), n, picture.data(), static_cast<int>(picture.size()), &key, true) > 0) ++pictures;
    }
    while (d->decode(nullptr, 0, picture.data(), static_cast<int>(picture.size()), &key, true) > 0) ++pictures;
    media::CFT::releaseDecoder(d);
    best = std::min(best, seconds(t0));
  }
  // -f null decodes without writing anything, and -nostdin keeps ffmpeg from reading the terminal.
  const double theirs = commandTime("ffmpeg -nostdin -v error -i '" + path + "' -f null -", 3);
  std::printf("decode   %d pictures of 1920x1080 to BGRX\n", pictures);
  report("decode", best, theirs, "ffmpeg");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "all";
  // The default folder is test-videos under the build directory. An unknown first argument runs
  // neither bench and still exits 0.
  const std::string folder = argc > 2 ? argv[2] : std::string(ZEMYO_BUILD_DIR) + "/test-videos";
  if (what == "parse" || what == "all") benchParse(folder);
  if (what == "decode" || what == "all") benchDecode(folder);
  return 0;
}
