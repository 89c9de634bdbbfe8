/*
 * Base for the single-track audio readers, which open a path or an in-memory copy after clearing
 * the records and take the stream size from the byte source. Offset and time map onto each other
 * linearly from mediaDataOffset at the average byte rate from the track's bit rate. seek()
 * converts time to an offset, moves the source there, and reports the time that offset maps back
 * to.
 */
#include "media/containers/audio_container.h"

#include <algorithm>
#include <cmath>

namespace media {

bool AudioContainer::open(const std::string& path, const char*) {
  reset();
  if (!file_.openPath(path)) return false;
  stream_.streamSize = info_.streamSize = file_.size();
  return true;
}

bool AudioContainer::openMemory(std::span<const std::uint8_t> bytes) {
  reset();
  file_.openMemory(bytes);
  stream_.streamSize = info_.streamSize = file_.size();
  return true;
}

void AudioContainer::setOption(int id, const int* values, int count) {
  if (id == kOptionPushReserve && values && count > 0) pushReserve_ = values[0];
}

void AudioContainer::reset() {
  file_.close();
  info_ = MediaInfo{};
  track_ = TrackInfo{};
  stream_ = StreamInfo{};
  // trackCount is set again after the reset because StreamInfo{} does not leave it at the one
  // track this class serves.
  stream_.trackCount = 1;
}

bool AudioContainer::close() {
  file_.close();
  return true;
}

double AudioContainer::bytesPerSecond() const { return track_.bitRate > 0 ? track_.bitRate / 8.0 : 0; }

float AudioContainer::timeAtOffset(std::int64_t offset) {
  double bps = bytesPerSecond();
  if (bps <= 0 || offset <= stream_.mediaDataOffset) return 0;
  return static_cast<float>((offset - stream_.mediaDataOffset) / bps);
}

std::int64_t AudioContainer::offsetForTime(float seconds) {
  double bps = bytesPerSecond();
  std::int64_t offset = stream_.mediaDataOffset;
  // Zero, negative, NaN or infinite seconds leave the offset at mediaDataOffset. For example,
  // bitRate 128000 gives 16000 bytes per second, so 2 s from offset 1000 is 33000, capped at the
  // file size.
  if (bps > 0 && seconds > 0 && std::isfinite(seconds)) {
    double end = static_cast<double>(std::max<std::int64_t>(file_.size(), offset));
    offset = static_cast<std::int64_t>(std::min(end, offset + seconds * bps));
  }
  file_.seek(offset);
  resync();
  return offset;
}

double AudioContainer::seek(double seconds, std::int64_t* positions) {
  std::int64_t offset = offsetForTime(static_cast<float>(seconds));
  double reached = timeAtOffset(offset);
  // Scaled to the track's clock, so 2.0 s at a clock of 44100 gives 88200.
  if (positions) positions[0] = static_cast<std::int64_t>(reached * track_.clock);
  return reached;
}

}  // namespace media
