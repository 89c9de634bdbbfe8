// The text form of binary data: the exact bytes matter, because stored files depend on them.
#include <gtest/gtest.h>

#include <random>

#include "store/cppsqlite3_blob_text.h"
#include "store/cppsqlite3_exception.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes encoded(const Bytes& raw) {
  auto text = CppSQLite3BlobText::encode(raw.data(), raw.size());
  return Bytes(text.begin(), text.end());
}

TEST(BlobText, KnownInputsGiveTheirExactText) {
  struct Case {
    const char* name;
    Bytes raw;
    Bytes text;
  } cases[] = {
      // the offset is the first candidate whose three counted values do not occur: 3
      {"escapable bytes", {0, 1, 39, 2}, {3, 253, 254, 36, 255}},
      {"repeated byte", {5, 5}, {1, 4, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(encoded(c.raw), c.text) << c.name;
  // nothing at all is the single letter x
  EXPECT_EQ(encoded({}), Bytes({'x'}));
}

TEST(BlobText, AllByteValuesPickOffsetOneAndEscapeThree) {
  Bytes raw(256);
  for (int i = 0; i < 256; ++i) raw[i] = static_cast<std::uint8_t>(i);
  const Bytes text = encoded(raw);
  ASSERT_EQ(text.size(), 1u + 256u + 3u);
  EXPECT_EQ(text[0], 1);
  // 0 maps to 255; 1, 2 and 40 map to 0, 1 and 39 and are escaped
  EXPECT_EQ(Bytes(text.begin() + 1, text.begin() + 7), Bytes({255, 1, 1, 1, 2, 2}));
  EXPECT_EQ(Bytes(text.begin() + 42, text.begin() + 46), Bytes({38, 1, 3, 40}));
  EXPECT_LE(text.size(), CppSQLite3BlobText::reservedSize(raw.size()));
}

TEST(BlobText, TextHasNoNulOrQuoteAndDecodesBack) {
  std::mt19937 rng(7);
  for (size_t n : {1u, 2u, 39u, 255u, 19600u, 34720u}) {
    Bytes raw(n);
    for (auto& b : raw) b = static_cast<std::uint8_t>(rng() % 6 == 0 ? 39 : rng());  // plenty of quotes
    CppSQLite3BlobText blob;
    blob.setRaw(raw.data(), raw.size());
    const std::string text = blob.encoded();
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(text.find('\''), std::string::npos);
    EXPECT_LE(text.size(), CppSQLite3BlobText::reservedSize(n));

    CppSQLite3BlobText back;
    back.setEncoded(text.c_str());
    ASSERT_EQ(back.rawLength(), n);
    EXPECT_EQ(Bytes(back.raw(), back.raw() + n), raw);
  }
}

TEST(BlobText, MalformedEscapeCannotBeDecoded) {
  const char bad[] = {5, 'a', 1, 4, 'b', 0};
  Bytes out;
  EXPECT_FALSE(CppSQLite3BlobText::decode(bad, sizeof bad - 1, out));
  CppSQLite3BlobText blob;
  blob.setEncoded(bad);
  try {
    blob.raw();
    FAIL() << "decoded a malformed text";
  } catch (const CppSQLite3Exception& e) {
    EXPECT_EQ(e.errorMessage(), "CPPSQLITE_ERROR[1000]: Cannot decode binary");
  }
  // an escape cut off by the end of the text is malformed too
  const char cut[] = {5, 'a', 1, 0};
  EXPECT_FALSE(CppSQLite3BlobText::decode(cut, sizeof cut - 1, out));
}

}  // namespace
