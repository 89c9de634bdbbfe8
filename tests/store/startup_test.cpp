// Opening the database at start-up, and rebuilding it from the template on real broken files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "store/store_template.h"
#include "store_fixture.h"
#include "vexil/xdg.h"

namespace {

using storetest::exec;
using storetest::LogCapture;
using storetest::value;

// Returns the permission bits, or 0 when stat fails. A missing path therefore never matches an
// expected mode such as 0600.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

class StartupTest : public ::testing::Test {
 protected:
  // The data folder sits below the temp directory and its name contains a space.
  std::string folder() const { return dir.file("data/zemyo music"); }
  std::string path() const { return folder() + "/zemyomusic.dat"; }
  // A good store file as the template leaves it, then changed by `sql`.
  void makeStore(const std::string& sql) {
    CppSQLite3DB db;
    // Opening a missing file through the store writes the template, so each test starts from a
    // valid file.
    ASSERT_TRUE(store::openOrRecover(db, path(), nullptr));
    db.close();
    // The change is made through a separate connection after the store's one is closed, so the
    // store first sees it at start().
    if (!sql.empty()) exec(path(), sql);
    std::filesystem::remove(dir.file("test.log"));  // only what the start under test logs
  }
  bool start() {
    // Collects every message openOrRecover would show the user. Most cases expect none.
    return store::openOrRecover(db, path(), [this](const std::string& m) { messages.push_back(m); });
  }

  testsupport::TempDir dir;
  LogCapture log{dir};
  CppSQLite3DB db;
  std::vector<std::string> messages;
};

// With no file present, the template is copied and logged as a recovery, but there is nothing to
// keep as .bak. Attribute 2 is set to 1, which the next start reads as an ordinary launch.
TEST_F(StartupTest, FirstRunWritesTheTemplateAndCountsAsInstallation) {
  ASSERT_TRUE(start());
  EXPECT_TRUE(log.contains("data file recovered.")) << log.text();
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(exists(path() + ".bak"));
  EXPECT_EQ(db.firstLaunch_, 1);
  EXPECT_EQ(db.userId_, 1);
  EXPECT_EQ(value(path(), "select Param2 from TB_Attr where Attr_Id=2"), "1");
  // The file holds the member's session token: only the user may read it.
  EXPECT_EQ(modeOf(path()), 0600u);
  EXPECT_EQ(modeOf(folder()), 0700u);

  // The next start finds the install marker and is an ordinary launch.
  CppSQLite3DB again;
  ASSERT_TRUE(store::openOrRecover(again, path(), nullptr));
  EXPECT_EQ(again.firstLaunch_, 0);
}

// Each case breaks the file in a different way. The expected log line names the first check that
// fails: opening, the TB_Schema table, its row, or attribute 1.
TEST_F(StartupTest, BrokenFilesAreKeptAsBakAndReplacedByTheTemplate) {
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* logLine;
  } cases[] = {
      {"not a database", [&] { std::ofstream(path()) << "this is not a database, just some text\n"; },
       "DB initialize, error=UNKNOWN_ERROR[26]: file is not a database"},
      {"no TB_Schema table", [&] { makeStore("DROP TABLE TB_Schema;"); },
       "DB initialize, error=SQLITE_ERROR[1]: no such table: TB_Schema"},
      {"no TB_Schema row", [&] { makeStore("DELETE FROM TB_Schema;"); },
       "DB initialize, Schema is not found"},
      {"no attribute 1", [&] { makeStore("DELETE FROM TB_Attr WHERE Attr_Id=1;"); },
       "DB initialize, Attr is not found"},
      {"empty file", [&] { std::ofstream empty(path()); },
       "DB initialize, error=SQLITE_ERROR[1]: no such table: TB_Schema"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case removed the folder, so it is made again before a stale .bak is put there.
    vexil::xdg::makeDirs(folder());
    std::ofstream(path() + ".bak") << "an older copy";
    c.make();
    // The broken bytes are read before start(), so the .bak can be compared with exactly what was
    // replaced.
    const std::string broken = dir.read("data/zemyo music/zemyomusic.dat");
    std::filesystem::remove(dir.file("test.log"));

    ASSERT_TRUE(start());
    EXPECT_TRUE(log.contains(c.logLine)) << log.text();
    EXPECT_TRUE(log.contains("data file recovered."));
    EXPECT_TRUE(messages.empty());
    // the broken file replaced the older copy; a fresh template took its place
    EXPECT_EQ(dir.read("data/zemyo music/zemyomusic.dat.bak"), broken);
    EXPECT_EQ(modeOf(path() + ".bak"), 0600u);
    EXPECT_EQ(value(path(), "select count(*) from TB_Schema"), "1");
    EXPECT_EQ(db.firstLaunch_, 1);
    EXPECT_EQ(db.userId_, 1);

    // Closing and removing the folder lets the next case start without the file or the .bak.
    db.close();
    std::filesystem::remove_all(folder());
  }
}

// Attribute 1 names row 7, which does not exist. The store logs the id, keeps the file, and falls
// back to row 1. lastPlayId_ becomes 0 rather than row 1's stored value of 5.
TEST_F(StartupTest, MissingMemberRowFallsBackToNobody) {
  makeStore("UPDATE TB_Attr SET Param2=7 WHERE Attr_Id=1; UPDATE TB_User SET LastPlayId=5 WHERE User_Id=1;");
  ASSERT_TRUE(start());
  EXPECT_TRUE(log.contains("DB initialize, User is not found.7")) << log.text();
  EXPECT_FALSE(log.contains("data file recovered."));
  EXPECT_FALSE(exists(path() + ".bak"));
  EXPECT_EQ(db.userId_, 1);
  EXPECT_EQ(db.lastPlayId_, 0);
}

TEST_F(StartupTest, StoredMemberAndCountersAreLoaded) {
  makeStore(
      "INSERT INTO TB_User (User_StrId,User_Name,LastPlayId,Uno,Token,Sid,LastLoginTime) "
      "VALUES ('kim','ignored',12,'U77','T0','S1','2026-12-01 10:00:00');"
      "UPDATE TB_Attr SET Param2=2 WHERE Attr_Id=1;"
      "INSERT INTO TB_Attr VALUES (3, NULL, 41); INSERT INTO TB_Attr VALUES (4, NULL, 9);");
  ASSERT_TRUE(start());
  // The inserted member takes id 2 because TB_User's sequence starts at 1.
  EXPECT_EQ(db.userId_, 2);
  EXPECT_EQ(db.userStrId_, "kim");
  EXPECT_EQ(db.lastPlayId_, 12);
  EXPECT_EQ(db.uno_, "U77");
  EXPECT_EQ(db.token_, "T0");
  EXPECT_EQ(db.sid_, "S1");
  EXPECT_EQ(db.lastLoginTime_, "2026-12-01 10:00:00");
  EXPECT_EQ(db.signedIn_, 0);  // only a later change of user signs in
  EXPECT_EQ(db.playCount_, 41);
  EXPECT_EQ(db.playCountDay_, 9);
}

// Without attributes 3 and 4, the count starts at 0 for the clock's day 17. Start-up writes
// neither row; the first write creates them.
TEST_F(StartupTest, WithoutCounterRowsTheCountStartsAtZeroForToday) {
  makeStore("");
  db.setClock([] {
    std::tm tm{};
    tm.tm_mday = 17;
    return tm;
  });
  ASSERT_TRUE(start());
  EXPECT_EQ(db.playCount_, 0);
  EXPECT_EQ(db.playCountDay_, 17);
  EXPECT_EQ(value(path(), "select count(*) from TB_Attr where Attr_Id in (3, 4)"), "0");
}

// A plain file stands where the folder would be, so the recovery file cannot be created. The store
// shows one fixed message, logs both failures, leaves the database closed and returns false.
TEST_F(StartupTest, UnwritableFolderShowsTheMessageAndFails) {
  std::ofstream(dir.file("plain")) << "a file where the folder should be";
  const std::string blocked = dir.file("plain/zemyomusic.dat");
  ASSERT_FALSE(store::openOrRecover(db, blocked, [this](const std::string& m) { messages.push_back(m); }));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "데이터 관련 모듈이 정상적으로 설치되지 않아 실행할 수 없습니다.\n재설치가 필요합니다.");
  EXPECT_TRUE(log.contains("can not open recover file(Not a directory)")) << log.text();
  EXPECT_TRUE(log.contains("can not recover data file"));
  EXPECT_FALSE(db.isOpen());
}

}  // namespace
