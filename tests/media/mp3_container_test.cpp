/*
 * Feeds MP3Container hand-built byte streams: ID3v2 tags of versions 2 to 4, an ID3v1 trailer, and
 * runs of 417-byte layer III frames. parse returns the tag's length when a valid ID3v2 tag leads
 * the file, 0 when none does, and a negative constant when the frame search fails. Along the way
 * it fills mediaInfo, streamInfo and trackInfo(0). readFrame then returns only the frames whose
 * second header byte matches the one locked on the first frame.
 */
#include <gtest/gtest.h>

#include "container_test_util.h"
#include "media/containers/codec.h"
#include "media/containers/mp3_container.h"
#include "media/containers/tag_text.h"

using namespace fixtures;
using media::MP3Container;
using media::TagField;

namespace {

struct TagCase {
  const char* name;
  int version;
  std::vector<Id3Frame> frames;
  const char* title;
  const char* artist;
  const char* album;
};

class Id3Frames : public ::testing::TestWithParam<TagCase> {};

TEST_P(Id3Frames, FillTitleArtistAlbum) {
  const TagCase& c = GetParam();
  // Twenty padding bytes follow the frames, and parse must still return the whole tag length
  // including them.
  Bytes tag = id3v2(c.version, c.frames, 0, 20);
  auto mp3 = openBytes<MP3Container>(tag + mp3Frames(10));
  ASSERT_EQ(mp3->parse(), static_cast<std::int64_t>(tag.size()));
  const auto& info = mp3->mediaInfo();
  // Every row expects Raw, even the version 2.4 row whose frames use encoding 3.
  EXPECT_EQ(info.textKind, media::TextKind::Raw);
  EXPECT_EQ(field(info.title), c.title);
  EXPECT_EQ(field(info.artist), c.artist);
  EXPECT_EQ(field(info.album), c.album);
  EXPECT_EQ(mp3->streamInfo().mediaDataOffset, static_cast<std::int64_t>(tag.size()));
}

// The rows show which ids fill which field: TT2, TIT2 or TIT3 the title; TP1, TPE1 or TPE2 the
// artist; TAL, TALB or TOAL the album. The one-byte TPE2 holds only an encoding byte.
INSTANTIATE_TEST_SUITE_P(
    Versions, Id3Frames,
    ::testing::Values(
        TagCase{"v22", 2, {{"TT2", id3Text(0, "Song")}, {"TP1", id3Text(0, "Band")}, {"TAL", id3Text(0, "Disc")}},
                "Song", "Band", "Disc"},
        TagCase{"v23", 3, {{"TIT2", id3Text(0, "Song")}, {"TPE1", id3Text(0, "Band")}, {"TALB", id3Text(0, "Disc")}},
                "Song", "Band", "Disc"},
        TagCase{"v24", 4, {{"TIT2", id3Text(3, "노래")}, {"TPE1", id3Text(3, "가수")}, {"TOAL", id3Text(3, "음반")}},
                "노래", "가수", "음반"},
        // Later frames of the same field overwrite earlier ones; ignored and tiny frames change nothing.
        TagCase{"overwrite", 3,
                {{"TIT2", id3Text(0, "A much longer first title")}, {"TLEN", id3Text(0, "1000")},
                 {"TIT3", id3Text(0, "Sub")}, {"TPE2", Bytes(1, '\0')}, {"TPE2", id3Text(0, "Other")}},
                "Sub", "Other", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mp3Container, LongTextIsCutTo127Bytes) {
  auto mp3 = openBytes<MP3Container>(id3v2(3, {{"TIT2", id3Text(0, std::string(300, 'x'))}}) + mp3Frames(3));
  ASSERT_GE(mp3->parse(), 0);
  EXPECT_EQ(field(mp3->mediaInfo().title), std::string(127, 'x'));
}

TEST(Mp3Container, Utf16TitleKeepsItsByteOrderMark) {
  Bytes tag = id3v2(3, {{"TIT2", id3Text(1, utf16WithBom(u"사랑 Song"))}, {"TPE1", id3Text(1, utf16WithBom(u"가수"))}});
  auto mp3 = openBytes<MP3Container>(tag + mp3Frames(3));
  ASSERT_GE(mp3->parse(), 0);
  const auto& info = mp3->mediaInfo();
  // The stored title keeps the UTF-16 byte-order mark as its first byte, and tagText returns the
  // text as UTF-8.
  EXPECT_EQ(static_cast<unsigned char>(info.title[0]), 0xFF);
  EXPECT_EQ(media::tagText(info, TagField::Title), "사랑 Song");
  EXPECT_EQ(media::tagText(info, TagField::Artist), "가수");
}

TEST(Mp3Container, Utf16TitleFillingItsFieldRunsIntoTheAlbum) {
  // 62 UTF-16 units + BOM = 126 bytes: the copied text has no 16-bit terminator in the title
  // field, so the reader continues in the album field, as the player always did.
  std::u16string longTitle(70, u'나');  // U+B098, little-endian bytes 98 B0
  // TALB holds 'A', 'B' and a NUL, which the title's UTF-16 reading runs into.
  Bytes tag = id3v2(3, {{"TIT2", id3Text(1, utf16WithBom(longTitle))}, {"TALB", id3Text(0, "AB")}});
  auto mp3 = openBytes<MP3Container>(tag + mp3Frames(3));
  ASSERT_GE(mp3->parse(), 0);
  // 127 copied bytes: BOM, 62 whole units, the odd byte 0x98 that pairs with the field's NUL,
  // then the album's bytes 'A','B' as one unit (U+4241) and the album's NUL ends it.
  std::string expected;
  // Each of the 62 whole units becomes the three UTF-8 bytes of "나", 186 bytes in all.
  for (int i = 0; i < 62; ++i) expected += "나";
  expected += "\xC2\x98\xE4\x89\x81";
  EXPECT_EQ(media::tagText(mp3->mediaInfo(), TagField::Title), expected);
}

TEST(Mp3Container, PicturesByMimeType) {
  struct Case {
    const char* mime;
    media::PictureKind kind;
  } cases[] = {{"image/jpeg", media::PictureKind::Jpeg},
               {"image/png", media::PictureKind::Png},
               {"image/gif", media::PictureKind::Gif},
               {"image/bitmap", media::PictureKind::Bitmap},
               {"text/plain", media::PictureKind::None}};
  for (const auto& c : cases) {
    Bytes picture(300, '\x89');  // larger than 127: the version 2.4 frame size is syncsafe
    // The picture frame comes before TIT2, so the same check shows that the walk carries on past a
    // 300-byte picture.
    Bytes tag = id3v2(4, {{"APIC", apic(c.mime, picture)}, {"TIT2", id3Text(0, "After")}});
    auto mp3 = openBytes<MP3Container>(tag + mp3Frames(3));
    ASSERT_GE(mp3->parse(), 0) << c.mime;
    const auto& info = mp3->mediaInfo();
    EXPECT_EQ(info.pictureKind, c.kind) << c.mime;
    EXPECT_EQ(info.picture.size(), c.kind == media::PictureKind::None ? 0u : picture.size()) << c.mime;
    EXPECT_EQ(field(info.title), "After") << "frames after the picture are still read";
  }
}

TEST(Mp3Container, FooterAddsTenBytesToTheTagLength) {
  Bytes tag = id3v2(4, {{"TIT2", id3Text(0, "Foot")}}, 0x10);
  auto mp3 = openBytes<MP3Container>(tag + mp3Frames(4));
  // The expected length is tag.size(), which includes the 10-byte "3DI" footer.
  EXPECT_EQ(mp3->parse(), static_cast<std::int64_t>(tag.size()));
  EXPECT_EQ(field(mp3->mediaInfo().title), "Foot");
}

TEST(Mp3Container, InvalidId3HeadersAreNoTag) {
  Bytes good = id3v2(3, {{"TIT2", id3Text(0, "X")}});
  std::vector<std::pair<const char*, Bytes>> broken;
  // Each copy breaks one byte of a valid header. Byte 3 is the version, byte 4 the revision, and
  // byte 6 the first size byte, here given a top bit that syncsafe bytes never have.
  Bytes b = good;
  b[3] = '\xFF';
  broken.push_back({"version 0xFF", b});
  b = good;
  b[4] = '\xFF';
  broken.push_back({"revision 0xFF", b});
  b = good;
  b[6] = '\x80';
  broken.push_back({"size top bit", b});
  for (const auto& [name, tag] : broken) {
    auto mp3 = openBytes<MP3Container>(tag + mp3Frames(4));
    EXPECT_EQ(mp3->parse(), 0) << name;
    EXPECT_EQ(field(mp3->mediaInfo().title), "") << name;
    // The rejected tag yields no fields, but the frame search still finds the first frame right
    // after its bytes.
    EXPECT_EQ(mp3->firstFrameOffset(), static_cast<std::int64_t>(tag.size())) << name;
  }
}

TEST(Mp3Container, HostileFrameSizesStopTheWalk) {
  // A frame claiming more bytes than the tag holds, and a tag claiming more than the file.
  Bytes frame = Bytes("TIT2") + be32(0x7FFFFFF0) + Bytes(2, '\0') + Bytes("\0Big", 4);
  Bytes tag = "ID3" + Bytes{3, 0, 0} + syncsafe(frame.size()) + frame;
  auto mp3 = openBytes<MP3Container>(tag + mp3Frames(3));
  EXPECT_EQ(mp3->parse(), static_cast<std::int64_t>(tag.size()));
  EXPECT_EQ(field(mp3->mediaInfo().title), "");

  // The tag size is 0x0FFFFFFF, the largest syncsafe value, but the file ends after one frame.
  // That frame is still read, but no audio frame follows, so parse gives kErrNoFrameEnd.
  Bytes huge = "ID3" + Bytes{4, 0, 0} + syncsafe(0x0FFFFFFF) + Bytes("TIT2") + syncsafe(4) + Bytes(2, '\0') + Bytes("\0Cut", 4);
  auto cut = openBytes<MP3Container>(huge);
  EXPECT_EQ(cut->parse(), MP3Container::kErrNoFrameEnd);
  EXPECT_EQ(field(cut->mediaInfo().title), "Cut");
}

TEST(Mp3Container, Id3v1GivesTagsAndIsNotAudio) {
  Bytes audio = mp3Frames(20);
  auto mp3 = openBytes<MP3Container>(audio + id3v1("Old Title", "Old Artist", "Old Album"));
  ASSERT_EQ(mp3->parse(), 0);
  const auto& info = mp3->mediaInfo();
  EXPECT_EQ(field(info.title), "Old Title");
  EXPECT_EQ(field(info.artist), "Old Artist");
  EXPECT_EQ(field(info.album), "Old Album");
  // The 128-byte ID3v1 trailer is not counted as media data.
  EXPECT_EQ(mp3->streamInfo().mediaDataSize, static_cast<std::int64_t>(audio.size()));
  EXPECT_EQ(mp3->streamInfo().totalFrames, 19) << "20 x 417 / 417.5";
}

TEST(Mp3Container, XingFrameCountWinsOverAudioSize) {
  // 38 frames of 1152 samples at 44.1 kHz would be 0.99 s; the Xing header says 1000 frames:
  // 26.1 s, kept in whole seconds.
  auto xing = openBytes<MP3Container>(mp3Frame(0xFB, 1000) + mp3Frames(37));
  ASSERT_EQ(xing->parse(), 0);
  EXPECT_EQ(xing->streamInfo().totalFrames, 1000);
  EXPECT_EQ(xing->mediaInfo().durationMs, 26000);

  auto plain = openBytes<MP3Container>(mp3Frames(400));
  ASSERT_EQ(plain->parse(), 0);
  // Without Xing, 400 x 417 / 417.5 = 399.5 frames, truncated to 399. Then 399 x 1152 / 44100 =
  // 10.42 s, kept in whole seconds as 10000 ms.
  EXPECT_EQ(plain->streamInfo().totalFrames, 399);
  EXPECT_EQ(plain->mediaInfo().durationMs, 10000);
}

TEST(Mp3Container, TrackAndStreamRecordsFromTheFirstFrame) {
  auto mp3 = openBytes<MP3Container>(id3v2(3, {}) + mp3Frames(5));
  ASSERT_GE(mp3->parse(), 0);
  const auto* t = mp3->trackInfo(0);
  EXPECT_EQ(t->codec, CCFT_CODEC_MPEG_LAYER3);
  EXPECT_EQ(t->bitRate, 128000);
  EXPECT_EQ(t->clock, 44100);
  EXPECT_EQ(t->channels, 2);
  EXPECT_EQ(t->bitsPerSample, 16);
  EXPECT_EQ(mp3->streamInfo().largestSample, 418);
  // 1152 samples x 2 channels x 2 bytes of 16-bit output = 4608.
  EXPECT_EQ(mp3->streamInfo().decodedFrameSize, 1152 * 4);

  auto mono = openBytes<MP3Container>(mp3Frame(0xFB, 0, true) + mp3Frames(2));
  ASSERT_GE(mono->parse(), 0);
  EXPECT_EQ(mono->trackInfo(0)->channels, 1);
}

TEST(Mp3Container, FrameSearchErrors) {
  // With 20478 zero bytes before the frames a frame is still found, but with 30000 it is not. 5000
  // zeros end the file before any sync, and the final sync lacks the last two bytes of its header.
  struct Case {
    const char* name;
    Bytes bytes;
    std::int64_t result;
  } cases[] = {
      {"ten bytes", Bytes(10, '\xFF'), MP3Container::kErrShortFile},
      {"no frame within the window", Bytes(30000, '\x00') + mp3Frames(2), MP3Container::kErrNoFrameScan},
      {"file ends before a frame", Bytes(5000, '\x00'), MP3Container::kErrNoFrameEnd},
      {"header bytes cut short", Bytes(100, '\0') + "\xFF\xFB", MP3Container::kErrNoFrameEnd},
      {"frame at the window's end", Bytes(20478, '\x00') + mp3Frames(2), 0},
  };
  for (const auto& c : cases) {
    auto mp3 = openBytes<MP3Container>(c.bytes);
    EXPECT_EQ(mp3->parse(), c.result) << c.name;
  }
}

TEST(Mp3Container, FirstSecondByteIsLockedForLaterFrames) {
  // A stray 0xFF 0xFA header between 0xFB frames is not a frame of this stream.
  Bytes data = Bytes(7, '\0') + mp3Frame(0xFB) + mp3Frame(0xFA) + mp3Frame(0xFB);
  auto mp3 = openBytes<MP3Container>(data);
  ASSERT_EQ(mp3->parse(), 0);
  // The first frame's second byte, 0xFB, is locked, so the 0xFA frame between two 0xFB frames is
  // passed over.
  EXPECT_EQ(mp3->lockedSyncByte(), 0xFB);
  EXPECT_EQ(mp3->firstFrameOffset(), 7);
  std::vector<std::uint8_t> buffer(2000);
  int track = -1;
  std::uint64_t time = 0;
  int sizes[3];
  for (int& s : sizes) s = mp3->readFrame(&track, &time, buffer.data(), static_cast<int>(buffer.size()));
  EXPECT_EQ(sizes[0], 417);
  EXPECT_EQ(sizes[1], 417);
  // The second read returned the third frame: its byte at index 1 is 0xFB, not the skipped 0xFA,
  // and a third read finds no more frames.
  EXPECT_EQ(buffer[1], 0xFB);
  EXPECT_EQ(sizes[2], media::kReadEnd);
}

TEST(Mp3Container, UnsupportedCandidateBytesAreSkipped) {
  // 0xFF 0xFF and layer I/II second bytes never start the search's first frame.
  Bytes data = Bytes("\xFF\xFF\xFF\xFD\x90\x00", 6) + mp3Frames(3);
  auto mp3 = openBytes<MP3Container>(data);
  ASSERT_EQ(mp3->parse(), 0);
  EXPECT_EQ(mp3->firstFrameOffset(), 6);
}

}  // namespace
