/*
 * Runs FLACContainer over files built in memory: a "fLaC" marker, metadata blocks from the
 * fixtures, then frames from flacFrame. parse reads the blocks and fills mediaInfo, trackInfo(0)
 * and streamInfo. It returns the offset of the first frame or a negative error constant. readFrame
 * then returns the frames in order, and readFrameAt returns a frame by its index.
 */
#include <gtest/gtest.h>

#include "container_test_util.h"
#include "media/containers/codec.h"
#include "media/containers/flac_container.h"
#include "media/containers/tag_text.h"

using namespace fixtures;
using media::FLACContainer;

namespace {

// A frame header for a fixed-blocksize stream (4096 samples, rate and size from STREAMINFO) with
// its CRC-8, followed by `size` - 6 bytes of body.
Bytes flacFrame(std::uint8_t number, std::size_t size) {
  Bytes h = {char(0xFF), char(0xF8), char(0xC0), char(0x18), char(number)};
  std::uint8_t crc = 0;
  for (char c : h) {
    crc ^= static_cast<std::uint8_t>(c);
    // CRC-8 with polynomial 0x07, most significant bit first, starting from 0, over the five
    // header bytes, as the FLAC frame header defines it.
    for (int b = 0; b < 8; ++b) crc = (crc & 0x80) ? static_cast<std::uint8_t>((crc << 1) ^ 0x07) : crc << 1;
  }
  h += char(crc);
  // `size` counts the header and its CRC, so it must be at least 6; a smaller value would cut into
  // the header itself.
  h.resize(size, '\x11');
  return h;
}

TEST(FlacContainer, StreamInfoCommentsAndPicture) {
  Bytes headers = "fLaC" + flacStreamInfo(44100, 2, 16, 441000, 5000) +
                  flacComments({"title=제목", "ARTIST=가수", "ALBUM=Album", "GENRE=Pop", "noequals"}) +
                  flacBlock(1, Bytes(100, '\0'), false) + flacPicture("image/jpeg", Bytes(5000, '\xD8'), true);
  auto flac = openBytes<FLACContainer>(headers + flacFrame(0, 300) + flacFrame(1, 300));
  // The result is headers.size(): the offset just past the last metadata block, where frame 0
  // begins.
  ASSERT_EQ(flac->parse(), static_cast<std::int64_t>(headers.size()));
  const auto& info = flac->mediaInfo();
  EXPECT_EQ(info.textKind, media::TextKind::Utf8);
  EXPECT_EQ(media::tagText(info, media::TagField::Title), "제목");
  EXPECT_EQ(media::tagText(info, media::TagField::Artist), "가수");
  // Whatever the MIME type says, the picture is reported as PNG; the duration is not derived.
  EXPECT_EQ(info.pictureKind, media::PictureKind::Png);
  EXPECT_EQ(info.picture.size(), 5000u);
  EXPECT_EQ(info.durationMs, 0);
  const auto* t = flac->trackInfo(0);
  EXPECT_EQ(t->codec, CCFT_CODEC_FLAC);
  EXPECT_EQ(t->clock, 44100);
  EXPECT_EQ(t->channels, 2);
  EXPECT_EQ(t->bitsPerSample, 16);
  // largestSample is the STREAMINFO maximum frame size of 5000. decodedFrameSize is ten times that
  // here, as 10240 is ten times 1024 in the next test.
  EXPECT_EQ(flac->streamInfo().largestSample, 5000);
  EXPECT_EQ(flac->streamInfo().decodedFrameSize, 50000);
  EXPECT_EQ(flac->totalSamples(), 441000);
}

TEST(FlacContainer, ZeroFrameSizesKeepTheDefault) {
  auto flac = openBytes<FLACContainer>("fLaC" + flacStreamInfo(48000, 1, 24, 0, 0, true) + flacFrame(0, 40));
  ASSERT_GT(flac->parse(), 0);
  EXPECT_EQ(flac->streamInfo().largestSample, 1024);
  EXPECT_EQ(flac->streamInfo().decodedFrameSize, 10240);
  EXPECT_EQ(flac->trackInfo(0)->bitsPerSample, 24);
}

TEST(FlacContainer, CommentCountZeroOrNegativeSkipsTheBlock) {
  // 0x80000001 is negative when read as a signed 32-bit count. Both it and 0 make the reader skip
  // the list, so TITLE=x is never read and the text kind stays Raw.
  for (std::uint32_t count : {0u, 0x80000001u}) {
    Bytes list = le32(0) + le32(count) + le32(7) + "TITLE=x";
    auto flac = openBytes<FLACContainer>("fLaC" + flacStreamInfo(44100, 2, 16, 0) + flacBlock(4, list, true));
    ASSERT_GT(flac->parse(), 0);
    EXPECT_EQ(field(flac->mediaInfo().title), "") << count;
    EXPECT_EQ(flac->mediaInfo().textKind, media::TextKind::Raw) << count;
  }
}

TEST(FlacContainer, BadFiles) {
  // The vendor length 0xFFFFFFF0 runs far past the five-byte block. As with the picture below,
  // parse still returns the whole file's length, so the bad length ends the block instead of
  // failing the parse.
  Bytes lyingComment = "fLaC" + flacBlock(4, le32(0xFFFFFFF0) + "x", true);
  // Picture fields in order: type 3, an empty MIME type, an empty description, 16 zero bytes for
  // width, height, depth and colour count, then a data length of 0x7FFFFFFF over one byte.
  Bytes lyingPicture =
      "fLaC" + flacBlock(6, be32(3) + be32(0) + be32(0) + Bytes(16, '\0') + be32(0x7FFFFFFF) + "x", true);
  // In "block past the end", header byte 0x84 marks the last block with type 4. Its 24-bit length
  // 0xFFFFFF exceeds the three bytes that follow, which gives kErrTruncated.
  struct Case {
    const char* name;
    Bytes bytes;
    std::int64_t result;
  } cases[] = {
      {"not flac", "OggS" + Bytes(100, '\0'), FLACContainer::kErrNotFlac},
      {"empty", "", FLACContainer::kErrNotFlac},
      {"no blocks", "fLaC", FLACContainer::kErrTruncated},
      {"block past the end", "fLaC" + Bytes{char(0x84), char(0xFF), char(0xFF), char(0xFF)} + "abc",
       FLACContainer::kErrTruncated},
      {"comment length past block", lyingComment, static_cast<std::int64_t>(lyingComment.size())},
      {"picture length past block", lyingPicture, static_cast<std::int64_t>(lyingPicture.size())},
  };
  for (const auto& c : cases) {
    auto flac = openBytes<FLACContainer>(c.bytes);
    EXPECT_EQ(flac->parse(), c.result) << c.name;
    EXPECT_TRUE(flac->mediaInfo().picture.empty()) << c.name;
  }
}

TEST(FlacContainer, ReadsFramesBySyncCode) {
  // 12288 total samples are three blocks of 4096, one for each frame below.
  Bytes headers = "fLaC" + flacStreamInfo(44100, 2, 16, 12288, 400, true);
  auto flac = openBytes<FLACContainer>(headers + flacFrame(0, 300) + flacFrame(1, 250) + flacFrame(2, 100));
  ASSERT_GT(flac->parse(), 0);
  std::vector<std::uint8_t> buf(1000);
  std::uint64_t time = 0;
  EXPECT_EQ(flac->readFrame(nullptr, &time, buf.data(), 1000), 300);
  EXPECT_EQ(flac->readFrame(nullptr, &time, buf.data(), 1000), 250);
  EXPECT_EQ(time, 4096u);
  EXPECT_EQ(flac->readFrame(nullptr, &time, buf.data(), 1000), 100);
  EXPECT_EQ(flac->readFrame(nullptr, &time, buf.data(), 1000), media::kReadEnd);
  EXPECT_EQ(flac->readFrameAt(1, nullptr, &time, buf.data(), 1000), 250);
  // Byte 4 of a frame is its number, so 1 shows that readFrameAt(1) returned the 250-byte frame
  // even after the reader had reached the end.
  EXPECT_EQ(buf[4], 1);
}

}  // namespace
