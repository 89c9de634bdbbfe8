// Launch statistics kept until delivered, and the request text made from them.
#include <gtest/gtest.h>

#include "store/request_value.h"
#include "store_fixture.h"

namespace {

using storetest::exec;
using storetest::Row;
using storetest::rows;
using storetest::StoreTest;
using storetest::value;

// Letters and digits pass through unchanged. Every other character becomes %XX of its CP949 bytes,
// so ';', '-', ' ' and ':' are escaped as well. A character that CP949 cannot hold is first turned
// into '?' and then escaped as %3F.
TEST(RequestValue, Cp949ThenPercentEncoding) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"abcXYZ019", "abcXYZ019"},
      {"1;2", "1%3B2"},
      {"2026-12-13 09:05:00", "2026%2D12%2D13%2009%3A05%3A00"},
      {"가", "%B0%A1"},  // two bytes per syllable in CP949
      {"김a", "%B1%E8a"},
      {"\xF0\x9F\x8E\xB5", "%3F"},  // outside CP949: one question mark
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(store::encodeRequestValue(c.in), c.out) << c.in;
}

class StatisticsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // tm_year counts from 1900 and tm_mon from zero. This fixed clock gives the time that every
    // expected "dt" value below starts with for the current launch.
    db.setClock([] {
      std::tm tm{};
      tm.tm_year = 126;
      tm.tm_mon = 11;
      tm.tm_mday = 13;
      tm.tm_hour = 9;
      tm.tm_min = 5;
      tm.tm_sec = 7;
      return tm;
    });
  }
  // A stored launch `hoursAgo` hours before now.
  void storeLaunch(int type, const std::string& uno, int hoursAgo) {
    // CreateDate comes from SQLite's own local clock, not from the fixed clock above, so hoursAgo
    // is measured back from the real time.
    exec(path, "INSERT INTO TB_Statistics (Type,Uno,StatData,CreateDate) VALUES (" + std::to_string(type) +
                   ",'" + uno + "',NULL,datetime('now','localtime','-" + std::to_string(hoursAgo) +
                   " hour'));");
  }
  // The expected text reuses what SQLite stored instead of recomputing it, so the test does not
  // depend on the moment the row was written.
  std::string createdOf(const std::string& uno) {
    return value(path, "select CreateDate from TB_Statistics where Uno='" + uno + "'");
  }
};

TEST_F(StatisticsTest, AddedLaunchIsStoredWithTypeAndMember) {
  // The member number is stored with its quote as given.
  ASSERT_TRUE(db.addStatItem("30", "U'7"));
  EXPECT_EQ(rows(path, "select Type, Uno, StatData, Reserved1 from TB_Statistics"),
            (std::vector<Row>{{"30", "U'7", "<null>", "0"}}));
  // This type text is refused, and TB_User still holds the single row it started with.
  EXPECT_FALSE(db.addStatItem("30); DELETE FROM TB_User; --", ""));
  EXPECT_EQ(value(path, "select count(*) from TB_User"), "1");
}

// The current launch comes first, then the launches stored within the last 24 hours, newest first
// (1, 2, then 3 hours ago). Each list is joined with ';' and only then encoded. The empty member
// number leaves an empty slot, as in "U9;;U2;U1". Type 10 reads INSTALL, 20 reads LAUNCH_MANUAL
// and 30 reads LAUNCH_AUTO.
TEST_F(StatisticsTest, UndeliveredLaunchesFollowTheCurrentOneNewestFirst) {
  storeLaunch(20, "U1", 3);
  storeLaunch(10, "", 1);
  storeLaunch(30, "U2", 2);
  storeLaunch(20, "old", 30);  // beyond 24 hours: not sent
  const std::string data = db.makeStatData("20", "U9");
  const std::string expected =
      "memUno=" + store::encodeRequestValue("U9;;U2;U1") +
      "&code=" + store::encodeRequestValue("LAUNCH_MANUAL;INSTALL;LAUNCH_AUTO;LAUNCH_MANUAL") + "&dt=" +
      store::encodeRequestValue("2026-12-13 09:05:07;" + createdOf("") + ";" + createdOf("U2") + ";" +
                                createdOf("U1"));
  EXPECT_EQ(data, expected);
}

TEST_F(StatisticsTest, NothingStoredSendsOnlyThisLaunch) {
  EXPECT_EQ(db.makeStatData("10", ""), "memUno=&code=INSTALL&dt=2026%2D12%2D13%2009%3A05%3A07");
  // '_' is escaped too, so LAUNCH_AUTO becomes LAUNCH%5FAUTO.
  EXPECT_EQ(db.makeStatData("30", "김"), "memUno=%B1%E8&code=LAUNCH%5FAUTO&dt=2026%2D12%2D13%2009%3A05%3A07");
}

TEST_F(StatisticsTest, OldLaunchesAreDroppedAndDeliveryClearsAll) {
  storeLaunch(20, "recent", 2);
  storeLaunch(20, "old", 25);
  // The row stored 2 hours ago stays and the one stored 25 hours ago goes.
  ASSERT_TRUE(db.remove24StatItem());
  EXPECT_EQ(rows(path, "select Uno from TB_Statistics"), (std::vector<Row>{{"recent"}}));
  ASSERT_TRUE(db.removeAllStatItem());
  EXPECT_EQ(value(path, "select count(*) from TB_Statistics"), "0");
}

}  // namespace
