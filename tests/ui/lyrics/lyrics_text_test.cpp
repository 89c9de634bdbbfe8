// The synchronised lyrics format: the texts the service sends, well and badly formed.
#include "ui/lyrics/lyrics_text.h"

#include <gtest/gtest.h>

#include <climits>

using lyrics::LyricLine;
using namespace Qt::Literals::StringLiterals;

namespace {

// Turns parsed lines into (time, text) pairs, so a whole result can be compared with one
// EXPECT_EQ.
std::vector<std::pair<int, QString>> flat(const std::vector<LyricLine>& lines) {
  std::vector<std::pair<int, QString>> out;
  for (const auto& l : lines) out.emplace_back(l.time, l.text);
  return out;
}

TEST(LyricsTextTest, TextsBecomeLinesAndTimes) {
  struct Case {
    const char* name;
    QString text;
    std::vector<std::pair<int, QString>> lines;
  } cases[] = {
      {"comma inside quotes", uR"(({"1000":"a","2000":"b, c"});)"_s, {{1000, "a"}, {2000, "b, c"}}},
      {"untimed key", uR"(({"-1":"intro","500":"x"});)"_s, {{-1, "intro"}, {500, "x"}}},
      {"wrappers missing", uR"("1":"a" , "2" : "b")"_s, {{1, "a"}, {2, "b"}}},
      {"only braces", uR"({"1":"a"})"_s, {{1, "a"}}},
      {"entities", uR"({"1":"x&amp;y &#65; a&nbsp;b c&sbquo;d"})"_s, {{1, "xy A a b c,d"}}},
      {"ampersand without semicolon stays", uR"({"1":"rock & roll"})"_s, {{1, "rock & roll"}}},
      {"far semicolon is no entity", uR"({"1":"R&B is fine; really"})"_s, {{1, "R&B is fine; really"}}},
      {"unicode escapes", uR"({"1":"\uAC00\uac01 end\u12"})"_s, {{1, u"가각 end\\u12"_s}}},
      {"unicode escape at the very end", uR"({"1":"x\u0041"})"_s, {{1, "xA"}}},
      {"escaped quotes keep commas", uR"({"1":"say \"hi, you\"","2":"b"})"_s, {{1, "say \"hi, you\""}, {2, "b"}}},
      {"empty line", uR"({"1":"","2":"b"})"_s, {{1, ""}, {2, "b"}}},
      {"unordered and duplicate times kept in text order", uR"({"3000":"c","1000":"a","1000":"a2"})"_s,
       {{3000, "c"}, {1000, "a"}, {1000, "a2"}}},
      {"absurd times", uR"({"99999999999":"far","abc":"word","":"none","-99999999999":"neg"})"_s,
       {{INT_MAX, "far"}, {-1, "word"}, {-1, "none"}, {-INT_MAX, "neg"}}},
      {"pieces without colon and trailing commas", uR"({"1":"a",garbage,,"2":"b",})"_s, {{1, "a"}, {2, "b"}}},
      {"numeric entity out of range dropped", uR"({"1":"a&#99999999;b&#0;c"})"_s, {{1, "abc"}}},
      {"empty text", QString(), {}},
  };
  // The case name is added to any failure, so a failing row can be told apart from the others.
  for (const auto& c : cases) EXPECT_EQ(flat(lyrics::parseSynchronised(c.text)), c.lines) << c.name;
}

TEST(LyricsTextTest, OneMegabyteOfLyricsParsesWholeAndLongerTextsAreCut) {
  QString text = "({";
  int n = 0;
  // Entries are added until the text reaches 2^20 characters, so the whole text stays just around
  // the size that must parse in full.
  while (text.size() < (1 << 20)) {
    if (n) text += ',';
    text += QStringLiteral("\"%1\":\"line %2 with some words, &amp; more\"").arg(n * 100).arg(n);
    ++n;
  }
  text += "});";
  auto lines = lyrics::parseSynchronised(text);
  ASSERT_EQ(static_cast<int>(lines.size()), n);
  EXPECT_EQ(lines.back().time, (n - 1) * 100);
  // "&amp;" is dropped from the text, as in the entities case, which leaves two spaces before
  // "more".
  EXPECT_EQ(lines.back().text, QStringLiteral("line %1 with some words,  more").arg(n - 1));

  // Far beyond any song: one unbroken line of ampersands, and a text over the limit.
  const QString amps = "{\"1\":\"" + QString(3 << 20, u'&') + "\"}";
  lines = lyrics::parseSynchronised(amps);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text.size(), lyrics::kMaxLyricsChars - 7);  // cut, less the key and the last character
}

// Each body is decoded from raw bytes, tried as UTF-8 and then as the Korean code page. A body
// broken in both keeps replacement characters.
TEST(LyricsTextTest, BodiesInUtf8OrTheKoreanCodePageOrNeither) {
  struct Case {
    const char* name;
    std::string bytes;
    QString text;
  } cases[] = {
      {"utf-8", "{\"1\":\"\xea\xb0\x80\"}", u"{\"1\":\"가\"}"_s},
      {"cp949", "{\"1\":\"\xb0\xa1\"}", u"{\"1\":\"가\"}"_s},
      {"broken in both", "\"1\":\"\xff\xff\"", u"\"1\":\"\uFFFD\""_s},
      {"truncated utf-8 sequence", "ok\xea\xb0", QString()},  // only checked not to crash
  };
  for (const auto& c : cases) {
    const QString got = lyrics::textFromBody(c.bytes);
    // A null expected text means the case is only checked not to crash.
    if (!c.text.isNull()) EXPECT_EQ(got, c.text) << c.name;
    // None of these bodies holds more than one entry, so no parse of them may yield more than one
    // line.
    EXPECT_LE(lyrics::parseSynchronised(got).size(), 1u) << c.name;
  }
}

}  // namespace
