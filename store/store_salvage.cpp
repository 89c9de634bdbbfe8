#include "store/store_salvage.h"

#include <sqlite3.h>

#include <memory>

#include "vexil/log.h"

namespace store {

namespace {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

Db openDb(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  Db owned(db);
  if (rc != SQLITE_OK) return nullptr;
  return owned;
}

Stmt prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return nullptr;
  }
  return Stmt(s);
}

// Reads `table` in one direction until its end or the first error, writing each row through
// `insert`. Returns the rows written; `complete` tells whether the scan reached the end.
int copyRows(sqlite3* from, const std::string& table, bool descending, sqlite3_stmt* insert, bool& complete) {
  complete = false;
  Stmt scan = prepare(from, "SELECT * FROM " + table + " ORDER BY rowid" + (descending ? " DESC;" : ";"));
  if (!scan) return 0;
  const int columns = sqlite3_column_count(scan.get());
  int copied = 0;
  for (;;) {
    const int rc = sqlite3_step(scan.get());
    if (rc == SQLITE_DONE) {
      complete = true;
      return copied;
    }
    if (rc != SQLITE_ROW) return copied;
    sqlite3_reset(insert);
    for (int i = 0; i < columns; ++i) sqlite3_bind_value(insert, i + 1, sqlite3_column_value(scan.get(), i));
    if (sqlite3_step(insert) == SQLITE_DONE && sqlite3_changes(sqlite3_db_handle(insert)) > 0) ++copied;
  }
}

}  // namespace

int salvageRows(const std::string& damaged, const std::string& fresh) {
  // The damaged file is only read: it is the copy the user keeps.
  Db from = openDb(damaged, SQLITE_OPEN_READONLY);
  Db to = openDb(fresh, SQLITE_OPEN_READWRITE);
  if (!to) {
    vexil::log("DB salvage, can not open %s", fresh.c_str());
    return -1;
  }
  if (!from) {
    vexil::log("DB salvage, can not read %s", damaged.c_str());
    return 0;
  }
  if (sqlite3_exec(to.get(), "BEGIN;", nullptr, nullptr, nullptr) != SQLITE_OK) return -1;
  int total = 0;
  for (const char* table : {"TB_Attr", "TB_User", "TB_PlayList", "TB_VideoList", "TB_Statistics"}) {
    Stmt probe = prepare(from.get(), std::string("SELECT * FROM ") + table + " LIMIT 0;");
    if (!probe) {
      vexil::log("DB salvage, %s unreadable: %s", table, sqlite3_errmsg(from.get()));
      continue;
    }
    std::string marks;
    for (int i = 0, n = sqlite3_column_count(probe.get()); i < n; ++i) marks += i ? ",?" : "?";
    probe.reset();
    // The template's own rows (nobody, attribute 1) give way to the member's.
    Stmt insert = prepare(to.get(), std::string("INSERT OR REPLACE INTO ") + table + " VALUES (" + marks + ");");
    if (!insert) {
      vexil::log("DB salvage, %s not writable: %s", table, sqlite3_errmsg(to.get()));
      continue;
    }
    bool complete = false;
    int copied = copyRows(from.get(), table, false, insert.get(), complete);
    if (!complete) {
      // The rows behind the damage, read from the other end; rows seen twice are not counted.
      Stmt keep = prepare(to.get(), std::string("INSERT OR IGNORE INTO ") + table + " VALUES (" + marks + ");");
      bool ignored = false;
      if (keep) copied += copyRows(from.get(), table, true, keep.get(), ignored);
      vexil::log("DB salvage, %s damaged: %d rows carried over", table, copied);
    }
    total += copied;
  }
  if (sqlite3_exec(to.get(), "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    vexil::log("DB salvage, can not write %s: %s", fresh.c_str(), sqlite3_errmsg(to.get()));
    sqlite3_exec(to.get(), "ROLLBACK;", nullptr, nullptr, nullptr);
    return -1;
  }
  return total;
}

}  // namespace store
