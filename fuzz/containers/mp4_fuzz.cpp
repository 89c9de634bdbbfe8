// libFuzzer target: MP4Container in file mode over arbitrary bytes. The first byte is the piece
// size of the push target (mp4_push_fuzz.cpp) and is skipped here, so one corpus serves both.
#include "fuzz/containers/fuzz_container.h"
#include "media/containers/mp4_container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  return exerciseContainer<media::MP4Container>(data + 1, size - 1);
}
