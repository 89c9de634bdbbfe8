// db check | db list: the player's database as the player would open it.
#include <cstdio>

#include "platform/paths.h"
#include "store/cppsqlite3_db.h"
#include "store/store_startup.h"
#include "tools/command.h"

namespace {

// Opens (or rebuilds) the database the way the player's start does; the message the player
// would show goes to stderr.
bool openStore(CppSQLite3DB& db, const tool::Args& args) {
  tool::initEnvironment();
  // A second argument names the file to open; without one the player's configured database file is
  // used, so `db check copy.db` inspects another file.
  const std::string path = args.size() > 1 ? args[1] : platform::Paths::current().databaseFile;
  std::printf("database: %s\n", path.c_str());
  return store::openOrRecover(
      db, path, [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); });
}

// Returns the table's row count, 0 when the query yields no row, and -1 after printing the SQLite
// error, for example when the table does not exist.
int countRows(CppSQLite3DB& db, const char* table) {
  try {
    CppSQLite3Query q = db.openQuery(std::string("select count(*) from ") + table + ";");
    return q.atEnd() ? 0 : q.intColumn(0);
  } catch (const CppSQLite3Exception& e) {
    std::fprintf(stderr, "%s: %s\n", table, e.errorMessage().c_str());
    return -1;
  }
}

int runCheck(CppSQLite3DB& db, const tool::Args& args) {
  if (!openStore(db, args)) return 1;
  std::printf("user: %d %s\n", db.userId_, db.userStrId_.c_str());
  std::printf("uno: %s\nlast login: %s\nlast played: %d\n", db.uno_.c_str(), db.lastLoginTime_.c_str(),
              db.lastPlayId_);
  // The undelivered launch count is the row count of TB_Statistics, so it prints -1 when that
  // table cannot be read.
  std::printf("songs: %zu\nvideos: %zu\nundelivered launches: %d\n", db.playList_.size(),
              db.videoList_.size(), countRows(db, "TB_Statistics"));
  std::printf("plays today: %d (day %d)\nfirst launch: %s\n", db.playCount_, db.playCountDay_,
              db.firstLaunch_ ? "yes" : "no");
  return 0;
}

int runList(CppSQLite3DB& db, const tool::Args& args) {
  if (!openStore(db, args)) return 1;
  std::printf("%-5s %-8s %-12s %-7s %s\n", "pos", "Play_Id", "MediaId", "time", "title / artist / file");
  for (const PlayItem* item : db.playList_) {
    // position_ is zero-based, so the first song prints as 1; totalTime_ becomes mm:ss, e.g. 245
    // -> 04:05, and a '*' right after the time marks an item with a picture.
    std::printf("%-5d %-8d %-12s %02d:%02d%s %s / %s%s%s\n", item->position_ + 1, item->dbId_,
                item->mediaId_.empty() ? "-" : item->mediaId_.c_str(), item->totalTime_ / 60,
                item->totalTime_ % 60, item->hasImage() ? "*" : " ", item->title_.c_str(),
                item->artist_.c_str(), item->fileURI_.empty() ? "" : " / ", item->fileURI_.c_str());
  }
  std::printf("(%zu songs; * = album picture)\n", db.playList_.size());
  return 0;
}

int runDb(const tool::Args& args) {
  // One database object serves either subcommand; each one opens it itself through openStore.
  CppSQLite3DB db;
  if (!args.empty() && args[0] == "check") return runCheck(db, args);
  if (!args.empty() && args[0] == "list") return runList(db, args);
  return tool::usage("db");
}

tool::Registrar db{
    "db", "db check|list [FILE]  open or rebuild the database; its member and counts, or the play list",
    &runDb};

}  // namespace
