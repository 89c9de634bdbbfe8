// The store's two heavy moments: loading a full play list with album pictures at start-up, and
// adding a whole batch of songs inside one transaction.
#include <benchmark/benchmark.h>

#include <memory>

#include "store/cppsqlite3_db.h"
#include "store/store_startup.h"
#include "support/temp_dir.h"

namespace {

// Songs per batch, and the play list size each bench checks for.
constexpr int kSongs = 1000;

// Builds a deterministic song from i: ten songs to an album, thirty to an artist, track 1 to 12,
// length 180 to 299 s. i = 25 gives S100025, album A2, artist R0, track 2, 205 s.
std::unique_ptr<PlayItem> makeSong(int i, bool withPicture) {
  auto item = std::make_unique<PlayItem>();
  item->mediaId_ = "S" + std::to_string(100000 + i);
  item->albumId_ = "A" + std::to_string(i / 10);
  item->albumName_ = "앨범 " + std::to_string(i / 10);
  item->title_ = "노래 제목 " + std::to_string(i);
  item->artistId_ = "R" + std::to_string(i / 30);
  item->artist_ = "가수 " + std::to_string(i / 30);
  item->cdNo_ = "1";
  item->trackNo_ = std::to_string(i % 12 + 1);
  item->totalTime_ = 180 + i % 120;
  item->webURI_ = "https://web/song/" + item->mediaId_;
  if (withPicture) {
    item->albumType_ = 1;
    item->albumColor_ = 0x405060;
    item->albumImage_.width = PlayItem::kSongImageWidth;
    item->albumImage_.height = PlayItem::kSongImageHeight;
    item->albumImage_.pixels.resize(PlayItem::kSongImageBytes);
    // Fills the pixels with a pattern that varies by byte and by song, so no two pictures are
    // identical.
    for (size_t b = 0; b < item->albumImage_.pixels.size(); ++b)
      item->albumImage_.pixels[b] = static_cast<std::uint8_t>((b * 31 + i) & 0xff);
  }
  return item;
}

void fill(CppSQLite3DB& db, bool withPictures) {
  // All adds share one transaction, as the batch bench below also does.
  db.beginTransaction();
  for (int i = 0; i < kSongs; ++i) db.addMusicItem(makeSong(i, withPictures));
  db.commitTransaction();
}

// Start-up: open the file and load 1000 songs, each with a 70 x 70 picture to decode.
void BM_LoadPlayListWithPictures(benchmark::State& state) {
  testsupport::TempDir dir;
  const std::string path = dir.file("zemyomusic.dat");
  {
    CppSQLite3DB db;
    store::openOrRecover(db, path, nullptr);
    fill(db, true);
  }
  for (auto _ : state) {
    // Each iteration opens the file through a new object and loads the whole play list. A wrong
    // size marks the run as failed.
    CppSQLite3DB db;
    if (!db.initialize(path) || db.playList_.size() != kSongs) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(db.playList_.data());
  }
  state.counters["songs"] = kSongs;
  // kIsIterationInvariantRate multiplies kSongs by the iteration count and divides by the time,
  // giving songs per second.
  state.counters["songs/s"] = benchmark::Counter(kSongs, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoadPlayListWithPictures)->Unit(benchmark::kMillisecond);

// A batch from the service: 1000 songs added inside one transaction (half with pictures).
void BM_Add1000SongsInOneTransaction(benchmark::State& state) {
  for (auto _ : state) {
    // Making the folder, the store and the items is paused, so only the transaction is timed.
    state.PauseTiming();
    testsupport::TempDir dir;
    CppSQLite3DB db;
    store::openOrRecover(db, dir.file("zemyomusic.dat"), nullptr);
    std::vector<std::unique_ptr<PlayItem>> items;
    // Songs with an even index get pictures, making half the batch.
    for (int i = 0; i < kSongs; ++i) items.push_back(makeSong(i, i % 2 == 0));
    state.ResumeTiming();

    db.beginTransaction();
    // Each item is moved into the store, leaving null pointers in the vector.
    for (auto& item : items) db.addMusicItem(std::move(item));
    db.commitTransaction();

    state.PauseTiming();
    // The size check runs with the timing paused.
    if (db.playList_.size() != kSongs) state.SkipWithError("add failed");
    state.ResumeTiming();
  }
  state.counters["songs/s"] = benchmark::Counter(kSongs, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Add1000SongsInOneTransaction)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
