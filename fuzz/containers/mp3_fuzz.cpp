// libFuzzer target: MP3Container over arbitrary bytes.
#include "fuzz/containers/fuzz_container.h"
#include "media/containers/mp3_container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return exerciseContainer<media::MP3Container>(data, size);
}
