#pragma once
// Drives one container over fuzzer input the way its callers do: parse, read the records and the
// tag texts, read frames, seek and read again. Anything the parsers get wrong shows up as a
// sanitizer report.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "media/containers/tag_text.h"

template <typename Container>
int exerciseContainer(const std::uint8_t* data, std::size_t size) {
  Container c;
  c.openMemory(std::span<const std::uint8_t>(data, size));
  std::int64_t parsed = c.parse();
  const auto& info = c.mediaInfo();
  std::size_t textBytes = 0;
  for (auto field : {media::TagField::Title, media::TagField::Artist, media::TagField::Album})
    textBytes += media::tagText(info, field).size();
  if (textBytes > 4 * 1024) __builtin_trap();  // three 128-byte fields can never grow this much
  if (!info.picture.empty() && info.picture.size() > size) __builtin_trap();
  if (parsed < 0) return 0;

  std::vector<std::uint8_t> buffer(64 * 1024);
  int track = 0;
  std::uint64_t time = 0;
  for (int i = 0; i < 8; ++i)
    if (c.readFrame(&track, &time, buffer.data(), static_cast<int>(buffer.size())) < 0) break;
  c.readFrameAt(2, &track, &time, buffer.data(), static_cast<int>(buffer.size()));
  std::int64_t positions[4] = {};
  c.seek(1.5, positions);
  c.readFrame(&track, &time, buffer.data(), static_cast<int>(buffer.size()));
  c.timeAtOffset(static_cast<std::int64_t>(size) / 2);
  c.close();
  return 0;
}
