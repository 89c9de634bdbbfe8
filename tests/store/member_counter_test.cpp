// The current member, the last played song and the daily play counter.
#include <gtest/gtest.h>

#include "store_fixture.h"

namespace {

using storetest::exec;
using storetest::Row;
using storetest::rows;
using storetest::song;
using storetest::StoreTest;
using storetest::value;

using MemberTest = StoreTest;

// Fills the session fields that changeUser copies into the member's row. The sid is built from
// uno, so "U1" gives "sid-U1" and each member's row can be told apart.
void setSession(CppSQLite3DB& db, const std::string& uno, const std::string& token) {
  db.uno_ = uno;
  db.token_ = token;
  db.sid_ = "sid-" + uno;
  db.lastLoginTime_ = "2026-12-13 09:00:00";
}

// Row 1 is the template's nobody member, so the first new member gets User_Id 2 and the next gets
// 3. Attribute 1 holds the current member's id and returns to 1 when changeUser gets an empty id.
TEST_F(MemberTest, NewKnownAndSignedOutMembers) {
  setSession(db, "U1", "tok'1");
  db.changeUser("kim");
  EXPECT_EQ(db.signedIn_, 1);
  EXPECT_EQ(db.userId_, 2);
  // Expected row: the id, the member id, an empty name, LastPlayId 0, then the four session
  // values. The quote in "tok'1" must come back as plain text.
  EXPECT_EQ(rows(path, "select * from TB_User where User_Id=2"),
            (std::vector<Row>{{"2", "kim", "", "0", "U1", "tok'1", "sid-U1", "2026-12-13 09:00:00"}}));
  EXPECT_EQ(value(path, "select Param2 from TB_Attr where Attr_Id=1"), "2");

  setSession(db, "U2", "tok2");
  db.changeUser("lee");
  EXPECT_EQ(db.userId_, 3);

  // a known member keeps its row and LastPlayId; the session values are renewed
  exec(path, "UPDATE TB_User SET LastPlayId=44 WHERE User_Id=2");
  setSession(db, "U1", "tok-new");
  db.changeUser("kim");
  EXPECT_EQ(db.userId_, 2);
  EXPECT_EQ(db.lastPlayId_, 44);
  EXPECT_EQ(rows(path, "select LastPlayId, Token from TB_User where User_Id=2"),
            (std::vector<Row>{{"44", "tok-new"}}));
  // Still three rows, because a returning member reuses its row instead of getting a new one.
  EXPECT_EQ(value(path, "select count(*) from TB_User"), "3");

  // An empty id signs out: signedIn_ drops to 0 and row 1 becomes current again.
  db.changeUser("");
  EXPECT_EQ(db.signedIn_, 0);
  EXPECT_EQ(db.userId_, 1);
  EXPECT_EQ(value(path, "select Param2 from TB_Attr where Attr_Id=1"), "1");

  // the member last made current is the one the next start loads
  setSession(db, "U2", "tok2");
  db.changeUser("lee");
  // reopen loads the member named by attribute 1, together with the session values stored in its
  // row.
  reopen();
  EXPECT_EQ(db.userId_, 3);
  EXPECT_EQ(db.userStrId_, "lee");
  EXPECT_EQ(db.token_, "tok2");
}

// Pasted into SQL text, this id would match every row. Stored as a value, it is a new member and
// gets row 3.
TEST_F(MemberTest, MemberIdWithQuotesIsOneMemberNotAStatement) {
  setSession(db, "U9", "t");
  const std::string id = "x' OR '1'='1";
  db.changeUser("kim");
  db.changeUser(id);
  EXPECT_EQ(db.userId_, 3);  // not mistaken for "kim"
  // Looking up the same quoted id again finds row 3 rather than adding a fourth row.
  db.changeUser(id);
  EXPECT_EQ(db.userId_, 3);
  EXPECT_EQ(value(path, "select User_StrId from TB_User where User_Id=3"), id);
  // "error=" is how the store logs a failed statement, as the startup tests show.
  EXPECT_FALSE(log.contains("error=")) << log.text();
}

TEST_F(MemberTest, TokenChangesOnlyForASignedInMember) {
  // With no member signed in, the call changes neither token_ nor row 1.
  db.changeMemToken("ignored");
  EXPECT_EQ(db.token_, "");
  EXPECT_EQ(value(path, "select Token from TB_User where User_Id=1"), "");

  setSession(db, "U1", "old");
  db.changeUser("kim");
  db.changeMemToken("renewed'token");
  EXPECT_EQ(db.token_, "renewed'token");
  EXPECT_EQ(value(path, "select Token from TB_User where User_Id=2"), "renewed'token");
}

// LastPlayId in row 1 holds the dbId_ of the last item. A value of 0 makes the lookup return
// nullptr.
TEST_F(MemberTest, LastPlayedSongIsKeptInRowOne) {
  EXPECT_EQ(db.getLastMusicItemOfUser(), nullptr);  // 0 means none
  PlayItem* a = db.addMusicItem(song("A"));
  PlayItem* b = db.addMusicItem(song("B"));
  db.setLastMusicItemOfUser(b);
  EXPECT_EQ(value(path, "select LastPlayId from TB_User where User_Id=1"), std::to_string(b->dbId_));
  EXPECT_EQ(db.getLastMusicItemOfUser(), b);

  setSession(db, "U1", "t");
  db.changeUser("kim");
  db.setLastMusicItemOfUser(a);  // row 1 whatever member is current
  EXPECT_EQ(value(path, "select LastPlayId from TB_User where User_Id=1"), std::to_string(a->dbId_));

  // After reopening, the item is loaded anew, so it is checked by title rather than by pointer.
  reopen();
  ASSERT_NE(db.getLastMusicItemOfUser(), nullptr);
  EXPECT_EQ(db.getLastMusicItemOfUser()->title_, "A");
  // Once every item is removed, the stored id names no item and the lookup returns nullptr.
  db.removeAllMusicItem();
  EXPECT_EQ(db.getLastMusicItemOfUser(), nullptr);  // the entry is gone
}

// Attribute 3 holds the play count and attribute 4 the day of the month that count belongs to.
class CounterTest : public StoreTest {
 protected:
  // Replaces the store's clock with one whose tm has only the year and the day of the month set.
  // Moving from day 5 to day 6 is then enough to start a new day.
  void setDay(int day) {
    db.setClock([day] {
      std::tm tm{};
      tm.tm_year = 126;
      tm.tm_mday = day;
      return tm;
    });
  }
  // Returns the count first and the day second, because the rows are ordered by Attr_Id.
  std::vector<Row> stored() {
    return rows(path, "select Param2 from TB_Attr where Attr_Id in (3, 4) order by Attr_Id");
  }
};

// Two plays on day 5 give a count of 2. isPlayCountOver(n) answers true here for n of 2 and false
// for 3.
TEST_F(CounterTest, CountsWithinADayAndStartsAgainOnTheNext) {
  setDay(5);
  db.resetPlayCount();
  EXPECT_EQ(stored(), (std::vector<Row>{{"0"}, {"5"}}));  // the rows are made by the first write
  db.addPlayCount();
  db.addPlayCount();
  EXPECT_EQ(db.playCount_, 2);
  EXPECT_EQ(stored(), (std::vector<Row>{{"2"}, {"5"}}));
  EXPECT_TRUE(db.isPlayCountOver(2));
  EXPECT_FALSE(db.isPlayCountOver(3));

  setDay(6);
  db.addPlayCount();  // counted after midnight: the new day starts at 0
  EXPECT_EQ(stored(), (std::vector<Row>{{"0"}, {"6"}}));
  // The reloaded values must match what the day change stored: count 0 for day 6.
  reopen();
  EXPECT_EQ(db.playCount_, 0);
  EXPECT_EQ(db.playCountDay_, 6);
  EXPECT_EQ(value(path, "select count(*) from TB_Attr where Attr_Id in (3, 4)"), "2");  // updated, not added
}

// isPlayCountOver notices the new day by itself. It stores count 0 for day 6 and answers false,
// even though it answered true for limit 0 one day earlier.
TEST_F(CounterTest, NewDayAnswersNotOverEvenForLimitZero) {
  setDay(5);
  db.addPlayCount();
  db.addPlayCount();
  EXPECT_TRUE(db.isPlayCountOver(0));
  setDay(6);
  EXPECT_FALSE(db.isPlayCountOver(0));
  EXPECT_EQ(db.playCount_, 0);
  EXPECT_EQ(stored(), (std::vector<Row>{{"0"}, {"6"}}));
}

}  // namespace
