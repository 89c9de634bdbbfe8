#pragma once
// One compressed sample on its way from a source to a decode chain, shared by reference between
// the queue and the chain (never copied on the way).
#include <cstdint>
#include <memory>
#include <vector>

#include "vexil/queue.h"

namespace media {

struct MediaSample {
  std::uint64_t time = 0;  // the track's clock units, as the container reports it
  std::vector<std::uint8_t> data;
};

using SamplePtr = std::shared_ptr<MediaSample>;
using SampleQueue = vexil::queue<SamplePtr>;

}  // namespace media
