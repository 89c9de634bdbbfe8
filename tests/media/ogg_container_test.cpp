/*
 * Tests the Ogg container parser on files assembled page by page. Each file carries Vorbis or
 * Speex header packets, comment lists and an audio page. The tests check the returned header end,
 * the track fields, tag text, the duration derived from the last granule position and the error
 * codes for malformed input.
 */
#include <gtest/gtest.h>

#include "container_test_util.h"
#include "media/containers/codec.h"
#include "media/containers/ogg_container.h"
#include "media/containers/tag_text.h"

using namespace fixtures;
using media::OGGContainer;

namespace {

TEST(OggContainer, VorbisHeadersAndCommentsAcrossPages) {
  // The comment packet is larger than one lacing run and is split over two pages.
  Bytes comments = vorbisCommentHeader({"TITLE=Ogg 제목", "ARTIST=Ogg Artist", "COMMENT=" + std::string(600, 'c')});
  // An open packet ends a page on a full 255-byte lacing value.
  Bytes first = comments.substr(0, 510), rest = comments.substr(510);
  Bytes setup = Bytes(1, '\x05') + "vorbis" + Bytes(50, '\0');
  Bytes file = oggPage(7, 0, 0, {vorbisIdHeader(2, 44100, 128000)}, 2) + oggPage(7, 1, 0, {first}, 0, true) +
               oggPage(7, 2, 0, {rest, setup}, 1);
  // parse is expected to return the offset just past the last header page.
  std::int64_t headersEnd = static_cast<std::int64_t>(file.size());
  file += oggPage(7, 3, 44100 * 3 + 22050, {Bytes(200, 'a')}, 4);
  auto ogg = openBytes<OGGContainer>(file);
  ASSERT_EQ(ogg->parse(), headersEnd);
  const auto& info = ogg->mediaInfo();
  EXPECT_EQ(info.textKind, media::TextKind::Utf8);
  EXPECT_EQ(media::tagText(info, media::TagField::Title), "Ogg 제목");
  EXPECT_EQ(media::tagText(info, media::TagField::Artist), "Ogg Artist");
  const auto* t = ogg->trackInfo(0);
  EXPECT_EQ(t->codec, CCFT_CODEC_VORBIS);
  EXPECT_EQ(t->clock, 44100);
  EXPECT_EQ(t->channels, 2);
  EXPECT_EQ(t->bitRate, 128000);
  // A granule of 44100 × 3 + 22050 = 154350 at 44100 Hz gives 3500 ms.
  EXPECT_EQ(info.durationMs, 3500);

  std::vector<std::uint8_t> buf(70000);
  // The single 200-byte audio packet is returned first, then end of data.
  EXPECT_EQ(ogg->readFrame(nullptr, nullptr, buf.data(), 70000), 200);
  EXPECT_EQ(ogg->readFrame(nullptr, nullptr, buf.data(), 70000), media::kReadEnd);
}

TEST(OggContainer, SpeexHeaderAndModeBitRates) {
  struct Case {
    int mode;
    int headerBitRate;
    int expected;
  } cases[] = {{0, -1, 250}, {1, -1, 2150}, {7, 0, 24600}, {8, -1, 3950}, {2, 27800, 27800}};
  for (const auto& c : cases) {
    Bytes file = oggPage(1, 0, 0, {speexHeader(16000, c.mode, 1, c.headerBitRate, 320)}, 2) +
                 oggPage(1, 1, 0, {vorbisCommentList({"title=Speex title", "artist=Speaker"})}) +
                 oggPage(1, 2, 32000, {Bytes(40, 's')}, 4);
    auto ogg = openBytes<OGGContainer>(file);
    ASSERT_GT(ogg->parse(), 0) << c.mode;
    const auto* t = ogg->trackInfo(0);
    EXPECT_EQ(t->codec, CCFT_CODEC_SPEEX);
    EXPECT_EQ(t->clock, 16000);
    EXPECT_EQ(t->channels, 1);
    EXPECT_EQ(ogg->frameSize(), 320);
    EXPECT_EQ(t->bitRate, c.expected) << "mode " << c.mode;
    EXPECT_EQ(field(ogg->mediaInfo().title), "Speex title");
    EXPECT_EQ(field(ogg->mediaInfo().artist), "Speaker");
    // The granule of 32000 at 16000 Hz gives 2000 ms.
    EXPECT_EQ(ogg->mediaInfo().durationMs, 2000);
  }
}

TEST(OggContainer, DefaultsBeforeParsing) {
  // These are the values reported for track 0 before parse has run on an empty input.
  auto ogg = openBytes<OGGContainer>("");
  const auto* t = ogg->trackInfo(0);
  EXPECT_EQ(t->codec, CCFT_CODEC_SPEEX);
  EXPECT_EQ(t->clock, 8000);
  EXPECT_EQ(t->channels, 2);
  EXPECT_EQ(t->bitsPerSample, 16);
}

TEST(OggContainer, OtherStreamsInterleavedAreSkipped) {
  // The pages of stream 9 sit between stream 5's ID and comment pages. Title and clock must come
  // from stream 5 only.
  Bytes file = oggPage(5, 0, 0, {vorbisIdHeader(1, 22050, 64000)}, 2) + oggPage(9, 0, 0, {Bytes(30, 'x')}, 2) +
               oggPage(9, 1, 0, {Bytes(30, 'y')}) + oggPage(5, 1, 0, {vorbisCommentHeader({"TITLE=Mine"})});
  auto ogg = openBytes<OGGContainer>(file);
  ASSERT_EQ(ogg->parse(), static_cast<std::int64_t>(file.size()));
  EXPECT_EQ(field(ogg->mediaInfo().title), "Mine");
  EXPECT_EQ(ogg->trackInfo(0)->clock, 22050);
}

TEST(OggContainer, BadFiles) {
  Bytes id = oggPage(1, 0, 0, {vorbisIdHeader(2, 44100, 0)}, 2);
  // Endless empty pages (a packet that never ends) stop at the page limit.
  Bytes endless = id;
  // Each page holds one full 255-byte lacing value and is marked as continued, so the packet never
  // closes. Parsing must stop after kMaxHeaderPages pages.
  for (int i = 0; i < OGGContainer::kMaxHeaderPages + 5; ++i) endless += oggPage(1, i + 1, 0, {Bytes(255, 'e')}, 1, true);
  struct Case {
    const char* name;
    Bytes bytes;
    std::int64_t result;
  } cases[] = {
      {"not ogg", "RIFF" + Bytes(60, '\0'), OGGContainer::kErrNotOgg},
      {"empty", "", OGGContainer::kErrNotOgg},
      {"unknown codec", oggPage(1, 0, 0, {Bytes("\x80theora") + Bytes(40, '\0')}, 2), OGGContainer::kErrUnknownCodec},
      {"no comment packet", id, OGGContainer::kErrTruncated},
      {"page body cut short", id.substr(0, id.size() - 5), OGGContainer::kErrTruncated},
      {"endless pages", endless, OGGContainer::kErrTruncated},
  };
  for (const auto& c : cases) {
    auto ogg = openBytes<OGGContainer>(c.bytes);
    EXPECT_EQ(ogg->parse(), c.result) << c.name;
  }
}

TEST(OggContainer, HugeGranulePositionClampsTheDuration) {
  // With a clock of 1 Hz, the granule in milliseconds far exceeds the 32-bit range, so the
  // duration must saturate at INT32_MAX.
  Bytes file = oggPage(1, 0, 0, {vorbisIdHeader(2, 1, 0)}, 2) + oggPage(1, 1, 0, {vorbisCommentHeader({})}) +
               oggPage(1, 2, 0x7FFFFFFFFFFFFF00, {Bytes(10, 'a')}, 4);
  auto ogg = openBytes<OGGContainer>(file);
  ASSERT_GT(ogg->parse(), 0);
  EXPECT_EQ(ogg->mediaInfo().durationMs, INT32_MAX);
}

TEST(OggContainer, CommentListWithLyingLengthsKeepsWhatItRead) {
  // The vendor length is 0 and the list claims 3 entries. The first entry is the 11 bytes
  // "TITLE=First". The second claims a length far beyond the packet, so only the title survives.
  Bytes list = le32(0) + le32(3) + le32(11) + "TITLE=First" + le32(0xFFFFFF00) + "ARTIST=never";
  Bytes file = oggPage(1, 0, 0, {vorbisIdHeader(2, 44100, 0)}, 2) + oggPage(1, 1, 0, {"\x03vorbis" + list});
  auto ogg = openBytes<OGGContainer>(file);
  ASSERT_GT(ogg->parse(), 0);
  EXPECT_EQ(field(ogg->mediaInfo().title), "First");
  EXPECT_EQ(field(ogg->mediaInfo().artist), "");
}

}  // namespace
