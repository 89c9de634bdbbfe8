// The names downloaded songs are saved under: the member's naming settings, and the rules that
// keep a name from the service or a page inside the download folder.
#include <gtest/gtest.h>

#include "download/download_requests.h"
#include "download/file_naming.h"

namespace {

// Builds the FileInformation that composeFileName reads, filling only the album, CD, artist, track
// and file type fields; the type defaults to "mp3" so most rows below vary only the name parts.
FileInformation info(std::string album, std::string cd, std::string artist, std::string track,
                     std::string type = "mp3") {
  FileInformation i;
  i.albumTitle = std::move(album);
  i.cdNumber = std::move(cd);
  i.artistTitle = std::move(artist);
  i.albumTrack = std::move(track);
  i.fileType = std::move(type);
  return i;
}

}  // namespace

TEST(FileNaming, PartsGoInFrontInTheirOrderWhenSetAndPresent) {
  // The first four flags turn on the album, CD, artist and track parts in the order they appear in
  // the expected names, and the fifth turns on the artist folder; the empty braces give options
  // under which only the song title remains, as the third row shows.
  const NamingOptions all{true, true, true, true, false};
  const NamingOptions none{};
  // Rows show that an empty part is dropped together with its "_" separator, that unsafe
  // characters are removed from the title ("a/b:c?" gives "abc"), that a file type with spaces and
  // punctuation gives ".mp3" in its place while an empty type gives no extension, and that a
  // Korean title is kept as it is.
  struct Case {
    NamingOptions options;
    FileInformation info;
    const char* song;
    const char* name;
  } cases[] = {
      {all, info("A", "1", "B", "3"), "S", "A_1_B_3_S.mp3"},
      {all, info("", "1", "B", "3"), "S", "1_B_3_S.mp3"},
      {none, info("A", "1", "B", "3"), "S", "S.mp3"},
      {{false, false, true, true, false}, info("A", "1", "B", "3", "flac"), "S", "B_3_S.flac"},
      {none, info("", "", "", ""), "a/b:c?", "abc.mp3"},
      {none, info("", "", "", "", "m p.3!"), "S", "S.mp3"},
      {none, info("", "", "", "", ""), "S", "S"},
      {none, info("", "", "", ""), "첫눈", "첫눈.mp3"},
  };
  // The song title is streamed as the failure message so that a failing row can be found.
  for (const auto& c : cases) EXPECT_EQ(composeFileName(c.song, c.info, c.options).fileName, c.name) << c.song;
}

TEST(FileNaming, ArtistFolderJoinsArtistAndAlbum) {
  const NamingOptions folder{false, false, false, false, true};
  // With only the folder flag set, the subfolder is the artist, then "_", then the album; either
  // one stands alone when the other is empty, and the result is empty when both are empty.
  EXPECT_EQ(composeFileName("S", info("A", "", "B", ""), folder).subFolder, "B_A");
  EXPECT_EQ(composeFileName("S", info("A", "", "", ""), folder).subFolder, "A");
  EXPECT_EQ(composeFileName("S", info("", "", "B", ""), folder).subFolder, "B");
  EXPECT_EQ(composeFileName("S", info("", "", "", ""), folder).subFolder, "");
  // Path steps in the album and artist do not survive into the folder, which comes out as
  // underscores only.
  EXPECT_EQ(composeFileName("S", info("../..", "", "..", ""), folder).subFolder, "___");
  // Without the folder flag, no subfolder is made even when the artist and album are known.
  EXPECT_EQ(composeFileName("S", info("A", "", "B", ""), NamingOptions{}).subFolder, "");
}

TEST(FileNaming, HostileTextsBecomeOneHarmlessComponent) {
  // Both long texts are 300 bytes and exceed kMaxNameBytes, since the ASCII title is expected to
  // be cut to exactly that length.
  const std::string longTitle(300, 'x');
  std::string korean;
  for (int i = 0; i < 100; ++i) korean += "가";  // 300 bytes of three-byte characters
  // The rows cover path steps, dot names, NUL and control bytes, trimmed spaces and trailing dots,
  // and device names ("CON", "lpt1") that get a "_" prefix while "COM10" is left alone; invalid
  // UTF-8 bytes each become "_".
  struct Case {
    std::string text;
    std::string expected;  // empty: only the general rules are checked
  } cases[] = {
      {"../../etc/passwd", "____etcpasswd"},
      {"..", "_"},
      {".", "_"},
      {"/", "_"},
      {"", "_"},
      {".hidden", "_hidden"},
      {std::string("a\0b", 3), "ab"},
      {"tab\there\nnew\x7f", "tabherenew"},
      {"  spaced  ", "spaced"},
      {"end...", "end"},
      {"CON", "_CON"},
      {"lpt1", "_lpt1"},
      {"COM10", "COM10"},
      {"bad\xff\xfe utf", "bad__ utf"},
      {"\xc0\xaf", "__"},  // an overlong "/" is not a slash
      {"C1\xc2\x85" "control", "C1_" "_control"},
      {longTitle, std::string(kMaxNameBytes, 'x')},
      {korean, ""},
  };
  for (const auto& c : cases) {
    const std::string out = safeNameComponent(c.text);
    if (!c.expected.empty()) {
      EXPECT_EQ(out, c.expected) << c.text;
    }
    // These are the rules checked for every row, including the Korean row whose exact text is not
    // given: the output is never empty, is at most one byte over kMaxNameBytes, and has no slash,
    // no NUL and no leading dot.
    EXPECT_FALSE(out.empty());
    EXPECT_LE(out.size(), kMaxNameBytes + 1);
    EXPECT_EQ(out.find('/'), std::string::npos);
    EXPECT_EQ(out.find('\0'), std::string::npos);
    EXPECT_NE(out.front(), '.');
  }
  // Cut on a character boundary: whole syllables only.
  const std::string cut = safeNameComponent(korean);
  // kMaxNameBytes / 3 * 3 rounds the limit down to a whole number of three-byte syllables; for
  // example, a limit of 200 would give 198 bytes, or 66 syllables, with no partial byte sequence
  // left at the end.
  EXPECT_EQ(cut.size() % 3, 0u);
  EXPECT_EQ(cut.size(), kMaxNameBytes / 3 * 3);
}

TEST(FileNaming, LongNameKeepsItsExtension) {
  // The extension is added after the title is cut, so a 300-byte title gives kMaxNameBytes 'y's
  // followed by ".mp3" and the type is not lost.
  const auto composed = composeFileName(std::string(300, 'y'), info("", "", "", ""), NamingOptions{});
  EXPECT_EQ(composed.fileName, std::string(kMaxNameBytes, 'y') + ".mp3");
}

TEST(FileNaming, NumberedAlternativesAndExample) {
  // numberedName puts " (n)" before the extension, or at the end when there is no extension; 0
  // returns the name unchanged.
  EXPECT_EQ(numberedName("S.mp3", 0), "S.mp3");
  EXPECT_EQ(numberedName("S.mp3", 2), "S (2).mp3");
  EXPECT_EQ(numberedName("S", 1), "S (1)");
  // exampleFileName joins placeholder words with "_" in the same order as real names and always
  // ends with the song part.
  EXPECT_EQ(exampleFileName({true, true, true, true, false}), "앨범명_CD번호_아티스트명_트랙번호_곡명");
  EXPECT_EQ(exampleFileName({false, true, false, true, false}), "CD번호_트랙번호_곡명");
  EXPECT_EQ(exampleFileName({}), "곡명");
}

// A request is a list of "id^rate" entries separated by ";"; empty entries are skipped, and an
// entry without a rate ("8") keeps its place with an empty rate, so "FLAC^" keeps both "^"-joined
// lists the same length.
TEST(DownloadRequest, EntriesSplitIntoTwoListsSkippingEmptyOnes) {
  struct Case {
    const char* request;
    const char* ids;
    const char* bits;
  } cases[] = {
      {"1^320;;2^192", "1^2", "320^192"},
      {"1^320", "1", "320"},
      {";;", "", ""},
      {"7^FLAC;8;", "7^8", "FLAC^"},
  };
  for (const auto& c : cases) {
    const auto lists = splitDownloadRequest(c.request);
    // The request text is streamed as the failure message so that a failing row can be found.
    EXPECT_EQ(lists.songIds, c.ids) << c.request;
    EXPECT_EQ(lists.bitRates, c.bits) << c.request;
  }
}
