#pragma once
// Shared pieces of the store tests: a private folder with a fresh database, the log captured to
// a file, and a second plain SQLite connection to look at what really is in the file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "store/cppsqlite3_db.h"
#include "store/store_startup.h"
#include "support/temp_dir.h"
#include "vexil/log.h"

namespace storetest {

using Row = std::vector<std::string>;  // NULL reads as "<null>"

// Every row of `sql`, read through a connection of its own.
inline std::vector<Row> rows(const std::string& path, const std::string& sql) {
  std::vector<Row> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    ADD_FAILURE() << "cannot open " << path;
    return out;
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    sqlite3_close(db);
    return out;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    Row row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const auto* text = sqlite3_column_text(stmt, i);
      row.push_back(text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, i))
                         : std::string("<null>"));
    }
    out.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

inline std::string value(const std::string& path, const std::string& sql) {
  auto r = rows(path, sql);
  return r.empty() || r[0].empty() ? std::string("<none>") : r[0][0];
}

// Runs statements on the file through a connection of its own (to set up odd files).
inline void exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "") << " in " << sql;
  sqlite3_free(err);
  sqlite3_close(db);
}

// The application log of one test, enabled and written into the test's folder.
class LogCapture {
 public:
  explicit LogCapture(const testsupport::TempDir& dir) : dir_(dir) {
    vexil::Log::instance().setPath(dir.file("test.log"));
    vexil::Log::instance().setEnabledFlag(&enabled_);
  }
  ~LogCapture() {
    vexil::Log::instance().setEnabledFlag(nullptr);
    vexil::Log::instance().setPath("");
  }
  std::string text() const { return dir_.read("test.log"); }
  bool contains(const std::string& s) const { return text().find(s) != std::string::npos; }

 private:
  const testsupport::TempDir& dir_;
  std::atomic<bool> enabled_{true};
};

// A store opened on a fresh template in a private folder.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("zemyomusic.dat");
    ASSERT_TRUE(store::openOrRecover(db, path, nullptr));
  }
  // Closes and opens the file again, as the next start of the player would.
  void reopen() {
    db.close();
    ASSERT_TRUE(db.initialize(path));
  }

  testsupport::TempDir dir;
  LogCapture log{dir};
  std::string path;
  CppSQLite3DB db;
};

inline std::unique_ptr<PlayItem> song(const std::string& title, const std::string& mediaId = "") {
  auto item = std::make_unique<PlayItem>();
  item->title_ = title;
  item->mediaId_ = mediaId;
  item->artist_ = "artist of " + title;
  item->albumId_ = "A1";
  item->albumName_ = "album";
  item->artistId_ = "R1";
  item->cdNo_ = "1";
  item->trackNo_ = "2";
  item->totalTime_ = 215;
  item->webURI_ = "http://web/" + mediaId;
  return item;
}

// A picture whose bytes run through every value, so every escape of the text encoding is used.
inline PlayPicture picture(int width, int height, int seed) {
  PlayPicture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<std::uint8_t>((i * 7 + seed) & 0xff);
  return p;
}

}  // namespace storetest
