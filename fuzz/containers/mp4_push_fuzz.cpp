// libFuzzer target: MP4Container in push mode, fed as a download feeds it. The first input byte
// chooses the piece size, so the walker's state carried between pieces is exercised as well as a
// whole header in one piece.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "media/containers/mp4_container.h"

namespace {

class Sink : public media::ICContainerEvent {
public:
  void onHeader() override {}
  void onReady() override {}
  void onFrame(int track, std::uint64_t, const std::uint8_t* data, int length) override {
    if (track < 0 || track >= 16 || length < 0 || (length > 0 && !data)) __builtin_trap();
    bytes += static_cast<std::size_t>(length);
  }
  std::size_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const std::size_t kPieces[] = {1, 7, 64, 1000, 65536};
  const std::size_t piece = kPieces[data[0] % 5];
  ++data, --size;
  media::MP4Container c;
  Sink sink;
  c.setEventSink(&sink);
  c.setStreamSize(static_cast<std::int64_t>(size));
  std::size_t pos = 0;
  int rc = -1;
  while (rc == -1 && pos < size) {
    const std::size_t n = std::min(piece, size - pos);
    rc = c.push(1, data + pos, static_cast<int>(n));
    pos += n;
  }
  if (rc == 1 && c.mediaDataEnd() > 0 && static_cast<std::size_t>(c.mediaDataEnd()) < size) {
    const std::size_t at = static_cast<std::size_t>(c.mediaDataEnd());
    rc = c.push(3, data + at, static_cast<int>(size - at));
  }
  if (rc != 2) return 0;
  std::int64_t at = c.streamInfo().mediaDataOffset;
  for (int round = 0; round < 2; ++round) {
    rc = -1;
    while (rc == -1 && at >= 0 && static_cast<std::size_t>(at) < size) {
      const std::size_t n = std::min<std::size_t>(piece, size - static_cast<std::size_t>(at));
      rc = c.push(2, data + at, static_cast<int>(n));
      at += static_cast<std::int64_t>(n);
    }
    // A seek restarts delivery from a sync sample, as the downloader does after a jump.
    at = c.offsetForTime(0.5f);
    c.resync();
  }
  if (sink.bytes > 64 * size + (1 << 20)) __builtin_trap();  // framing never invents data
  return 0;
}
