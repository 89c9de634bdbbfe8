// The connection half of the store: open, close and the three ways of running a statement.
#include "store/cppsqlite3_db.h"

#include <sqlite3.h>

namespace {

[[noreturn]] void throwNotOpen() {
  throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Database not open");
}

}  // namespace

CppSQLite3DB::CppSQLite3DB() = default;

CppSQLite3DB::~CppSQLite3DB() {
  // Items are freed before the connection closes.
  freeAllItems();
  try {
    close();
  } catch (const CppSQLite3Exception&) {
    // a statement is still open somewhere; let SQLite close once it is finalized
    sqlite3_close_v2(db_);
  }
}

CppSQLite3DB& CppSQLite3DB::instance() {
  static CppSQLite3DB store;  // lives to the end of the process
  return store;
}

void CppSQLite3DB::open(const std::string& path) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still allocate a handle; its message is read before it is closed.
    CppSQLite3Exception e(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close(db);
    throw e;
  }
  db_ = db;
  // Applies the timeout stored before the open, so setBusyTimeout works on a closed store too.
  setBusyTimeout(busyTimeoutMs_);
}

void CppSQLite3DB::close() {
  if (!db_) return;
  const int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
  db_ = nullptr;
}

void CppSQLite3DB::setBusyTimeout(int ms) {
  busyTimeoutMs_ = ms;
  if (!db_) return;
  const int rc = sqlite3_busy_timeout(db_, ms);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

// The legacy prepare call: a statement whose schema changed is reported by finalize as
// SQLITE_SCHEMA and prepared again.
int CppSQLite3DB::runStatement(const std::string& sql) {
  for (;;) {
    if (!db_) throwNotOpen();
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare(db_, sql.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
    // Text holding no statement leaves stmt null and counts as success.
    if (!stmt) return SQLITE_OK;  // only blanks or a comment
    rc = sqlite3_step(stmt);
    // Only SQLITE_ERROR from the step throws here; other results are returned through finalize's
    // code.
    if (rc == SQLITE_ERROR) {
      sqlite3_finalize(stmt);
      throw CppSQLite3Exception(SQLITE_ERROR, sqlite3_errmsg(db_));
    }
    rc = sqlite3_finalize(stmt);
    // On success finalize returns SQLITE_OK, so a finished statement yields 0 rather than
    // SQLITE_DONE.
    if (rc != SQLITE_SCHEMA) return rc;
  }
}

int CppSQLite3DB::runNarrowStatement(const char* sql) {
  if (!db_) throwNotOpen();
  // sqlite3_exec runs every statement in the text, unlike the single prepare of runStatement.
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
  // sqlite3_changes counts the rows of the most recent statement.
  return sqlite3_changes(db_);
}

CppSQLite3Query CppSQLite3DB::openQuery(const std::string& sql) {
  for (;;) {
    if (!db_) throwNotOpen();
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare(db_, sql.c_str(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
    if (!stmt) return CppSQLite3Query(db_, nullptr, true);
    rc = sqlite3_step(stmt);
    // The first step is already taken, so a cursor starts on its first row, or at its end when
    // there are no rows.
    if (rc == SQLITE_DONE) return CppSQLite3Query(db_, stmt, true);
    if (rc == SQLITE_ROW) return CppSQLite3Query(db_, stmt, false);
    const int frc = sqlite3_finalize(stmt);
    if (frc == SQLITE_SCHEMA) continue;
    // finalize's code is preferred because it carries the specific error; the step's code is used
    // only when finalize reports none.
    throw CppSQLite3Exception(frc != SQLITE_OK ? frc : rc, sqlite3_errmsg(db_));
  }
}

std::int64_t CppSQLite3DB::lastRowId() const {
  if (!db_) throwNotOpen();
  return sqlite3_last_insert_rowid(db_);
}

int CppSQLite3DB::changes() const {
  if (!db_) throwNotOpen();
  return sqlite3_changes(db_);
}

bool CppSQLite3DB::inTransaction() const {
  // Autocommit is off only inside an open transaction; a closed store reports false.
  return db_ && !sqlite3_get_autocommit(db_);
}

void CppSQLite3DB::execute(const std::string& sql) {
  const int rc = runStatement(sql);
  if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

std::tm CppSQLite3DB::localNow() const {
  // A clock set through setClock replaces the system local time.
  if (clock_) return clock_();
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}
