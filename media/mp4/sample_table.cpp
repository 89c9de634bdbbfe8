/*
 * Builds one file-order table of every track's samples from chunk offsets and sample sizes, then
 * reads the movie back through it. rebuildSampleOrder must run first: it fills movie.order, each
 * track's chunk runs and the sync offsets. SampleCursor then walks that order, keeping per track
 * the samples and chunks taken, the end of the last sample and a TimeCursor, so offset, size and
 * time come from counters. toClock and sampleAtTime convert between media time, clock units and
 * sample numbers.
 */
#include "media/mp4/sample_table.h"

#include <cstdio>
#include <limits>
#include <queue>
#include <vector>

namespace media::mp4 {
namespace {
constexpr std::uint32_t kSoundSyncSpacing = 300;
}

// The summed count is checked before any table is touched, so a refused movie keeps its old
// tables.
int rebuildSampleOrder(Movie& movie) {
  std::uint64_t total = 0;
  for (const Track& t : movie.tracks) total += t.sampleCount;
  if (total > kMaxTotalSamples) return kErrSyncIndex;
  movie.order.clear();
  movie.order.reserve(static_cast<std::size_t>(total));

  const std::size_t n = movie.tracks.size();
  std::vector<std::uint32_t> sampleIndex(n, 0), syncCursor(n, 0);
  for (Track& t : movie.tracks) {
    t.chunkRuns.clear();
    if (t.hasSyncTable) continue;
    t.sync.clear();
    // Without a sync table every sample of a video track is a key frame; sound gets an entry every
    // 300 samples so a seek need not walk the whole table.
    if (t.kind == 's' || t.kind == 'v') {
      std::uint32_t step = t.kind == 's' ? kSoundSyncSpacing : 1;
      t.sync.reserve(t.sampleCount / step + 1);
      // Numbers are 1-based, so sound gets 1, 301, 601 and so on; an offset of -1 marks a sync
      // sample the walk has not placed, and it stays -1 if the walk never reaches it.
      for (std::uint64_t s = 1; s <= t.sampleCount; s += step) t.sync.push_back({static_cast<std::uint32_t>(s), -1});
    }
  }

  // Pending chunks by offset: the smallest is where the media data continues.
  using Pending = std::pair<std::uint64_t, std::size_t>;
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending;
  std::vector<std::uint32_t> nextChunk(n, 0);
  for (std::size_t i = 0; i < n; ++i)
    if (movie.tracks[i].sampleCount && !movie.tracks[i].chunkOffsets.empty())
      pending.push({movie.tracks[i].chunkOffsets[0], i});

  while (!pending.empty()) {
    const auto [start, ti] = pending.top();
    pending.pop();
    Track& t = movie.tracks[ti];
    const std::uint32_t chunk = nextChunk[ti]++;
    // A chunk ends where the nearest other pending chunk or this track's own next chunk begins.
    // Example: a video chunk at 1000, audio pending at 1500 and the next video chunk at 3000 give
    // a limit of 1500, so 200-byte samples start at 1000, 1200 and 1400, and the third brings pos
    // to 1600 and ends the chunk.
    std::uint64_t limit = pending.empty() ? std::numeric_limits<std::uint64_t>::max() : pending.top().first;
    if (nextChunk[ti] < t.chunkOffsets.size()) limit = std::min(limit, t.chunkOffsets[nextChunk[ti]]);
    std::uint64_t pos = start;
    std::uint32_t inChunk = 0;
    auto& syncAt = syncCursor[ti];
    while (sampleIndex[ti] < t.sampleCount) {
      const std::uint32_t number = sampleIndex[ti] + 1;
      while (syncAt < t.sync.size() && t.sync[syncAt].sample < number) ++syncAt;
      if (syncAt < t.sync.size() && t.sync[syncAt].sample == number) t.sync[syncAt].offset = static_cast<std::int64_t>(pos);
      // The low bits hold the track index, and kChunkStart marks each chunk's first sample, the
      // only place SampleCursor reads a chunk offset.
      movie.order.push_back(static_cast<std::uint8_t>(ti | (inChunk == 0 ? Movie::kChunkStart : 0)));
      pos += t.sizeOf(sampleIndex[ti]);
      ++sampleIndex[ti];
      ++inChunk;
      // Each chunk takes at least one sample, even one that runs over the limit.
      if (pos >= limit) break;
    }
    // Consecutive chunks with equal sample counts share one run, keyed by the 1-based number of
    // its first chunk.
    if (t.chunkRuns.empty() || t.chunkRuns.back().samplesPerChunk != inChunk)
      t.chunkRuns.push_back({chunk + 1, inChunk, 1});
    if (sampleIndex[ti] < t.sampleCount && nextChunk[ti] < t.chunkOffsets.size())
      pending.push({t.chunkOffsets[nextChunk[ti]], ti});
  }
  if (movie.order.size() != total) {
    std::fputs("curTrackIndex is not match total_chunk_count\n", stdout);
    movie.sampleCountMismatch = true;
  }
  return 0;
}

std::uint64_t TimeCursor::next(const Track& t) {
  // Used-up runs are skipped, so runs of count 0 cost nothing; with no runs at all, the time stays
  // put.
  while (run < t.timeRuns.size() && inRun >= t.timeRuns[run].count) {
    ++run;
    inRun = 0;
  }
  if (run < t.timeRuns.size()) {
    time += t.timeRuns[run].delta;
    ++inRun;
  } else if (!t.timeRuns.empty()) {
    time += t.timeRuns.back().delta;
  }
  return time;
}

std::uint64_t toClock(const Track& t, std::uint64_t mediaTime) {
  const std::uint32_t clock = t.clock();
  if (clock == t.timeScale || t.timeScale == 0) return mediaTime;
  // The product goes through 128 bits so it cannot overflow before the division, which rounds
  // down. Example: 44100 at a time scale of 44100 with a clock of 90000 gives 90000.
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(mediaTime) * clock / t.timeScale);
}

std::uint32_t sampleAtTime(const Track& t, std::uint64_t mediaTime) {
  std::uint64_t start = 0, sample = 0;
  for (const TimeRun& r : t.timeRuns) {
    const std::uint64_t span = std::uint64_t(r.count) * r.delta;
    if (mediaTime < start + span) {
      // Example: a run of 10 samples of 1024 and mediaTime 5000 gives 4 whole samples before it,
      // so sample 5; a delta of 0 counts as the run's first sample.
      sample += r.delta ? (mediaTime - start) / r.delta : 0;
      return static_cast<std::uint32_t>(std::min<std::uint64_t>(sample + 1, t.sampleCount ? t.sampleCount : 1));
    }
    start += span;
    sample += r.count;
  }
  return t.sampleCount ? t.sampleCount : 1;
}

void SampleCursor::reset() {
  index_ = 0;
  tracks_ = {};
}

bool SampleCursor::peek(const Movie& m, SampleRef& out) const {
  if (index_ >= m.order.size()) return false;
  const std::uint8_t entry = m.order[index_];
  const int ti = entry & Movie::kTrackMask;
  const Track& t = m.tracks[ti];
  const PerTrack& p = tracks_[ti];
  out.track = ti;
  // Other samples start right where the same track's previous sample ended.
  out.offset = (entry & Movie::kChunkStart) && p.chunk < t.chunkOffsets.size() ? t.chunkOffsets[p.chunk] : p.nextOffset;
  out.size = t.sizeOf(p.sample);
  TimeCursor time = p.time;
  out.time = toClock(t, time.next(t));
  return true;
}

void SampleCursor::advance(const Movie& m) {
  SampleRef ref;
  if (!peek(m, ref)) return;
  PerTrack& p = tracks_[ref.track];
  if (m.order[index_] & Movie::kChunkStart) ++p.chunk;
  p.nextOffset = ref.offset + ref.size;
  p.time.next(m.tracks[ref.track]);
  ++p.sample;
  ++index_;
}

// Replays the order from the start, so the cost grows with the position; true leaves the cursor
// just before the wanted sample, false at the end.
bool SampleCursor::moveTo(const Movie& m, int track, std::uint32_t number) {
  reset();
  while (index_ < m.order.size()) {
    const int ti = m.order[index_] & Movie::kTrackMask;
    if (ti == track && tracks_[ti].sample + 1 == number) return true;
    advance(m);
  }
  return false;
}

}  // namespace media::mp4
