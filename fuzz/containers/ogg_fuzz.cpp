// libFuzzer target: OGGContainer over arbitrary bytes.
#include "fuzz/containers/fuzz_container.h"
#include "media/containers/ogg_container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return exerciseContainer<media::OGGContainer>(data, size);
}
