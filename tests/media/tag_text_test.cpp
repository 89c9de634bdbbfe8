/*
 * Checks how tagText turns the bytes stored in a MediaInfo text field into UTF-8, choosing by the
 * info's TextKind and by the bytes themselves. The cases cover UTF-8, raw bytes labelled CP949 or
 * Latin-1, UTF-16 with a byte-order mark, surrogate pairs and an empty field. They also check that
 * a UTF-16 title with no terminator reads on into the album field while the artist does not, and
 * that setTextField zeroes what an earlier longer value left behind.
 */
#include <gtest/gtest.h>

#include "media/containers/records.h"
#include "media/containers/tag_text.h"

namespace {

// Sets only the title and the kind, so each case's result comes from the title bytes alone.
media::MediaInfo infoWithTitle(const std::string& bytes, media::TextKind kind) {
  media::MediaInfo info;
  info.textKind = kind;
  media::setTextField(info.title, bytes);
  return info;
}

TEST(TagText, KindsAndEncodings) {
  struct Case {
    const char* name;
    std::string bytes;
    media::TextKind kind;
    std::string expected;
  } cases[] = {
      {"utf-8 comment", "사랑", media::TextKind::Utf8, "사랑"},
      {"raw utf-8", "Ünïcode", media::TextKind::Raw, "Ünïcode"},
      {"raw cp949", "\xBB\xE7\xB6\xFB", media::TextKind::Raw, "사랑"},
      {"raw latin-1 fallback", "Caf\xE9\xFF", media::TextKind::Raw, "Caf\xC3\xA9\xC3\xBF"},
      {"utf-16 with bom", std::string("\xFF\xFE\x00\xAC\x41\x00\x00\x00", 8), media::TextKind::Raw, "가A"},
      {"utf-16 surrogate pair", std::string("\xFF\xFE\x3C\xD8\xB5\xDF", 6), media::TextKind::Raw, "\xF0\x9F\x8E\xB5"},
      {"utf-16 lone surrogate", std::string("\xFF\xFE\x3C\xD8\x41\x00", 6), media::TextKind::Raw, "\xEF\xBF\xBD" "A"},
      {"empty", "", media::TextKind::Raw, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(media::tagText(infoWithTitle(c.bytes, c.kind), media::TagField::Title), c.expected) << c.name;
  }
}

TEST(TagText, OnlyTheTitleRunsOnIntoTheNextField) {
  media::MediaInfo info;
  // The string is the mark plus 62 'B',0 pairs, which makes 126 bytes, and then one more 'B' for
  // 127 bytes; the zero that setTextField leaves after it completes a 63rd 'B' unit.
  std::string title = "\xFF\xFE";
  while (title.size() < 126) title += std::string("B\0", 2);
  title += 'B';  // 127 bytes: no 16-bit terminator inside the title field
  media::setTextField(info.title, title);
  // The album holds a single 16-bit 'C' and then zeros, so the title read through the field
  // boundary picks up one 'C' and then stops at a zero unit.
  media::setTextField(info.album, std::string("C\0", 2));
  media::setTextField(info.artist, title);
  std::string t = media::tagText(info, media::TagField::Title);
  EXPECT_EQ(t, std::string(62, 'B') + "B" + "C");
  std::string a = media::tagText(info, media::TagField::Artist);
  EXPECT_EQ(a, std::string(62, 'B') + "B") << "the artist stops at the end of its own field";
}

TEST(TagText, SetTextFieldClearsTheRest) {
  media::MediaInfo info;
  media::setTextField(info.title, std::string(200, 'x'));
  media::setTextField(info.title, "ab");
  EXPECT_EQ(info.title[2], 0);
  EXPECT_EQ(info.title[100], 0);
  EXPECT_EQ(info.title[127], 0);
}

}  // namespace
