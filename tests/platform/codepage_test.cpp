/*
 * Checks that text converts between UTF-8 and CP949 in both directions, including plain ASCII and
 * the empty string. It also checks that characters with no conversion become a replacement mark
 * instead of vanishing.
 */
#include <gtest/gtest.h>

#include "platform/codepage.h"

TEST(Codepage, KoreanTextRoundTripsThroughCp949) {
  struct Case {
    std::string utf8;
    std::string cp949;
  } cases[] = {
      {"가", "\xB0\xA1"},
      {"김민수", "\xB1\xE8\xB9\xCE\xBC\xF6"},
      {"abc 123", "abc 123"},
      {"", ""},
  };
  // Each pair is checked both ways, so every entry must be an exact round trip.
  for (const auto& c : cases) {
    EXPECT_EQ(platform::utf8ToCp949(c.utf8), c.cp949) << c.utf8;
    EXPECT_EQ(platform::cp949ToUtf8(c.cp949), c.utf8);
  }
}

TEST(Codepage, WhatCannotBeConvertedIsReplacedNotDropped) {
  EXPECT_EQ(platform::utf8ToCp949("a\xF0\x9F\x8E\xB5" "b"), "a?b");       // an emoji has no CP949 form
  EXPECT_EQ(platform::utf8ToCp949("a\xFF" "b"), "a?b");                    // invalid UTF-8
  EXPECT_EQ(platform::cp949ToUtf8("a\xB0"), "a\xEF\xBF\xBD");             // truncated double byte
}
