#include "app/update/update_version.h"

#include <gtest/gtest.h>

#include "app/update/update_answer.h"

TEST(UpdateVersion, ComparesPartByPartAsNumbers) {
  struct Case {
    const char* announced;
    const char* installed;
    bool newer;
  };
  const Case cases[] = {
      {"1.1.10", "1.1.9", true},      // numbers, not text
      {"1.2", "1.1.99.99", true},     // missing parts are 0
      {"1.0.0.1", "1.0.0.1", false},  // equal: no update
      {"1.0", "1.0.0.0", false},
      {"1.0.0.0", "1.0.0.1", false},  // older
      {"2", "1.9.9.9", true},
      {"1.0.0.1.9", "1.0.0.1", false},  // a fifth part is not read
      {"1.2beta", "1.2", false},        // a part ends at its first non-digit
      {"1.3x7", "1.2", true},
      {"", "1.0", false},
      {"1.0", "", true},                           // nothing installed: any version is newer
      {"99999999999999999999999.0", "1.0", true},  // a huge part does not wrap round
  };
  for (const auto& c : cases)
    EXPECT_EQ(update::isNewerVersion(c.announced, c.installed), c.newer)
        << c.announced << " vs " << c.installed;
}

TEST(UpdateAnswer, ReadsBothProgramsAndTheForceFlag) {
  const std::string body =
      R"({"resultCode":"0","updaterApp":{"version":"2.0","url":"http://h/u.zip"},)"
      R"("mainApp":{"version":"2.1","url":"http://h/m.zip","date":"2026-12-01","info":"A&nbsp;B<br>C","forceYN":"Y"}})";
  const auto a = update::parseUpdateAnswer(200, body);
  ASSERT_TRUE(a.valid);
  EXPECT_EQ(a.updaterVersion, "2.0");
  EXPECT_EQ(a.updaterUrl, "http://h/u.zip");
  EXPECT_EQ(a.mainVersion, "2.1");
  EXPECT_EQ(a.mainUrl, "http://h/m.zip");
  EXPECT_EQ(a.mainDate, "2026-12-01");
  EXPECT_TRUE(a.forced);
  EXPECT_EQ(update::releaseNotesText(a.mainInfo), "A B\nC");

  EXPECT_FALSE(update::parseUpdateAnswer(500, body).valid);
  EXPECT_FALSE(update::parseUpdateAnswer(200, "not json").valid);
  EXPECT_FALSE(update::parseUpdateAnswer(200, R"({"resultCode":"1"})").valid);
}
