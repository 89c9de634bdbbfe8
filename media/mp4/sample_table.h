#pragma once
// The samples of all tracks in file order. The movie box lists each track's chunks and sample
// sizes; walking the chunks of all tracks by ascending offset gives the order in which samples
// follow each other in the media data, so a reader (file or pushed bytes) takes them back to back
// without ever looking at another table. The same walk rebuilds the sample-to-chunk runs and gives
// every sync sample its file offset for seeking.
#include <array>
#include <cstdint>

#include "media/mp4/mp4_movie.h"

namespace media::mp4 {

// Fills movie.order, each track's chunk runs and sync offsets. 0, or kErrSyncIndex when the
// tables would be larger than we are willing to hold.
int rebuildSampleOrder(Movie& movie);

// Walks a track's time-to-sample runs one sample at a time.
struct TimeCursor {
  std::size_t run = 0;
  std::uint32_t inRun = 0;
  std::uint64_t time = 0;  // end time of the samples taken so far, in the media time scale

  // Takes the next sample and returns its end time (the last delta repeats past the table).
  std::uint64_t next(const Track& t);
};

// The time of a track's sample at `mediaTime`, in the track's clock units.
std::uint64_t toClock(const Track& t, std::uint64_t mediaTime);

// The 1-based number of the sample whose time span holds `mediaTime` (the last one past the end).
std::uint32_t sampleAtTime(const Track& t, std::uint64_t mediaTime);

struct SampleRef {
  int track = 0;
  std::uint64_t offset = 0;  // in the file
  std::uint32_t size = 0;
  std::uint64_t time = 0;    // end time in the track's clock units
};

// A read position in file order.
class SampleCursor {
public:
  void reset();
  bool atEnd(const Movie& m) const { return index_ >= m.order.size(); }
  // The next sample; false at the end.
  bool peek(const Movie& m, SampleRef& out) const;
  void advance(const Movie& m);
  std::size_t index() const { return index_; }
  // Moves to the place in file order of sample `number` (1-based) of `track`; false if it is not
  // in the order table.
  bool moveTo(const Movie& m, int track, std::uint32_t number);
  // Samples of `track` taken so far.
  std::uint32_t taken(int track) const { return tracks_[track].sample; }

private:
  struct PerTrack {
    std::uint32_t sample = 0;  // samples taken
    std::uint32_t chunk = 0;   // chunks started
    std::uint64_t nextOffset = 0;
    TimeCursor time;
  };
  std::size_t index_ = 0;
  std::array<PerTrack, kMaxTracks> tracks_{};
};

}  // namespace media::mp4
