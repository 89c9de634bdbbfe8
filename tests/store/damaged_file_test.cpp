// Start-up on real store files that another program holds or that have a damaged page: a busy
// file is left alone, a damaged one is kept as it was and its readable rows carried over, and a
// later recovery never replaces the copy an earlier one kept.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "store/store_startup.h"
#include "store_fixture.h"
#include "support/memory_limit.h"

namespace {

using storetest::exec;
using storetest::LogCapture;
using storetest::value;

constexpr int kRows = 300;

class DamagedFileTest : public ::testing::Test {
 protected:
  std::string folder() const { return dir.file("data"); }
  std::string path() const { return folder() + "/zemyomusic.dat"; }

  // A store of a signed-in member with kRows songs; each title carries a marker so the page
  // that holds a given row can be found in the file.
  void makeStore() {
    CppSQLite3DB db;
    ASSERT_TRUE(store::openOrRecover(db, path(), nullptr));
    db.uno_ = "u-77";
    db.changeUser("member");
    db.beginTransaction();
    for (int i = 0; i < kRows; ++i) db.addMusicItem(storetest::song("marker-" + std::to_string(1000 + i) + std::string(150, 't')));
    db.commitTransaction();
    db.close();
    std::filesystem::remove(dir.file("test.log"));
  }
  std::string bytes(const std::string& file) const {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Overwrites the page holding `marker` with garbage, as a torn write or a bad sector would.
  void damagePageOf(const std::string& marker) {
    std::string b = bytes(path());
    const auto at = b.find(marker);
    ASSERT_NE(at, std::string::npos);
    const std::size_t page = at / 4096 * 4096;
    for (std::size_t i = page; i < page + 4096; ++i) b[i] = static_cast<char>(0xA5 ^ (i * 7));
    std::ofstream(path(), std::ios::binary | std::ios::trunc) << b;
  }
  bool start() {
    return store::openOrRecover(db, path(), [this](const std::string& m) { messages.push_back(m); });
  }

  testsupport::TempDir dir;
  LogCapture log{dir};
  CppSQLite3DB db;
  std::vector<std::string> messages;
};

TEST_F(DamagedFileTest, BusyFileIsNeverMovedAsideAndTheStartEndsWithAMessage) {
  makeStore();
  const std::string before = bytes(path());
  // Another program holds the file with a write lock for longer than the busy time-out.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
  db.busyTimeoutMs_ = 200;
  EXPECT_FALSE(start());
  EXPECT_EQ(messages, std::vector<std::string>{store::kDataFileBusyMessage});
  EXPECT_TRUE(log.contains("DB initialize, data file busy: another program holds it")) << log.text();
  EXPECT_FALSE(std::filesystem::exists(path() + ".bak"));
  sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(bytes(path()), before);

  // Once the other program lets go, the next start opens the same file with everything in it.
  messages.clear();
  db.busyTimeoutMs_ = CppSQLite3DB::kDefaultBusyTimeoutMs;
  ASSERT_TRUE(start());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(db.playList_.size(), static_cast<std::size_t>(kRows));
}

TEST_F(DamagedFileTest, DamagedPageIsKeptAndTheReadableRowsCarriedOver) {
  makeStore();
  damagePageOf("marker-1150");
  const std::string damaged = bytes(path());

  ASSERT_TRUE(start());
  EXPECT_EQ(messages, std::vector<std::string>{store::kDataFileSalvagedMessage});
  EXPECT_TRUE(log.contains("DB initialize, damaged data file:")) << log.text();
  EXPECT_TRUE(log.contains("data file recovered.")) << log.text();
  // The file as it was, before anything wrote to it.
  EXPECT_EQ(bytes(path() + ".bak"), damaged);
  // The member and the rows on both sides of the damaged page are back; not a new installation.
  EXPECT_EQ(db.userStrId_, "member");
  EXPECT_EQ(db.uno_, "u-77");
  EXPECT_EQ(db.firstLaunch_, 0);
  EXPECT_GT(db.playList_.size(), static_cast<std::size_t>(kRows) * 3 / 4);
  EXPECT_LT(db.playList_.size(), static_cast<std::size_t>(kRows));
  const auto hasTitle = [&](const std::string& prefix) {
    for (const PlayItem* item : db.playList_)
      if (item->title_.rfind(prefix, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(hasTitle("marker-1000"));
  EXPECT_TRUE(hasTitle("marker-1299"));
  EXPECT_FALSE(hasTitle("marker-1150"));
  // The rebuilt file is sound, and a write to it stays.
  EXPECT_EQ(value(path(), "PRAGMA integrity_check;"), "ok");
  ASSERT_NE(db.addMusicItem(storetest::song("after recovery")), nullptr);
  db.close();
  EXPECT_EQ(value(path(), "select count(*) from TB_PlayList where Title='after recovery'"), "1");
}

TEST_F(DamagedFileTest, EachRecoveryKeepsItsOwnCopy) {
  std::vector<std::string> kept;
  for (int round = 0; round < store::kBrokenCopiesKept + 1; ++round) {
    std::filesystem::create_directories(folder());
    const std::string broken = "not a database, round " + std::to_string(round);
    std::ofstream(path(), std::ios::trunc) << broken;
    kept.insert(kept.begin(), broken);
    ASSERT_TRUE(start());
    db.close();
  }
  // The newest as "<file>.bak", then older ones numbered; only the oldest beyond the limit went.
  EXPECT_EQ(bytes(path() + ".bak"), kept[0]);
  for (int n = 1; n < store::kBrokenCopiesKept; ++n)
    EXPECT_EQ(bytes(path() + ".bak." + std::to_string(n)), kept[static_cast<std::size_t>(n)]) << n;
  EXPECT_FALSE(std::filesystem::exists(path() + ".bak." + std::to_string(store::kBrokenCopiesKept)));
}

}  // namespace
