// libFuzzer target: WaveContainer over arbitrary bytes.
#include "fuzz/containers/fuzz_container.h"
#include "media/containers/wave_container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return exerciseContainer<media::WaveContainer>(data, size);
}
