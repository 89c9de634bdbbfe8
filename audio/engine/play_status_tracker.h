#pragma once
// The per-song bookkeeping of the play-status thread: which position is valid, when the song has really
// ended (the library jumping back to the start near the end, or sitting at the end for 3 seconds), which
// distinct seconds were heard, and which of the three reports are due. It holds no thread and reads no
// clock of its own, so every round can be driven with a made-up position and time.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>

#include "store/play_item.h"

namespace audio {

struct RoundResult {
  int position = 0;         // wParam of the position report
  int length = 0;           // lParam of the position report
  bool queueStreamCount = false;
  bool queuePlayLog = false;
  bool queueFullPlay = false;
};

class PlayStatusTracker {
public:
  using Clock = std::chrono::steady_clock;

  // A new song (not a reopen at a resume offset).
  void resetSong(std::int64_t startTimeSeconds);

  // One round. `librarySeconds` is the library's position (negative when it has none); `ended` is the
  // engine's flag, set here when the song is found to have ended.
  RoundResult round(const PlayItem* item, bool local, double librarySeconds, std::atomic<bool>& ended,
                    Clock::time_point now, bool debug);

  std::atomic<int> totalTime_{0};
  std::atomic<int> currPosSec_{0};
  std::atomic<int> startOffsetSec_{0};
  std::atomic<bool> seeked_{false};  // the member moved the position during this song
  std::int64_t startTime_ = 0;
  bool startSent_ = false, countSent_ = false, fullSent_ = false;
  std::set<int> playTimes_;
  std::optional<Clock::time_point> endTimer_;
};

}  // namespace audio
