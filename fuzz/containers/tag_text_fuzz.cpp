// libFuzzer target: the text conversions consumers apply to tag fields.
#include <cstring>

#include "media/containers/records.h"
#include "media/containers/tag_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  media::MediaInfo info;
  info.textKind = size > 0 && (data[0] & 1) ? media::TextKind::Utf8 : media::TextKind::Raw;
  std::size_t n = size / 3;
  auto fill = [&](auto& f, std::size_t offset) {
    std::memcpy(f.data(), data + offset, std::min(n, f.size()));
  };
  // Fields are filled whole, without terminators, to reach the run-on rule's edges.
  fill(info.title, 0);
  fill(info.album, n);
  fill(info.artist, 2 * n);
  for (auto field : {media::TagField::Title, media::TagField::Artist, media::TagField::Album}) {
    std::string text = media::tagText(info, field);
    if (!media::isValidUtf8(text)) __builtin_trap();
  }
  return 0;
}
