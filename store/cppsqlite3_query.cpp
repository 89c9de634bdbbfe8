/*
 * Wraps one prepared statement as a cursor whose first step the creator has already taken; atEnd_
 * records whether a row is current. Column reads check for a statement and a valid index before
 * calling SQLite. advance steps and, on error, finalizes and throws. release finalizes only
 * statements the cursor owns, and moves hand the statement over so exactly one cursor finalizes
 * it.
 */
#include "store/cppsqlite3_query.h"

#include <sqlite3.h>

#include <utility>

#include "store/cppsqlite3_exception.h"

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool atEnd, bool ownsStatement)
    : db_(db),
      stmt_(stmt),
      atEnd_(atEnd),
      columnCount_(stmt ? sqlite3_column_count(stmt) : 0),
      ownsStatement_(ownsStatement) {}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      atEnd_(other.atEnd_),
      columnCount_(other.columnCount_),
      ownsStatement_(other.ownsStatement_) {}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept {
  if (this != &other) {
    // The current statement is finalized before it is overwritten, otherwise it would never be
    // finalized.
    release();
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    atEnd_ = other.atEnd_;
    columnCount_ = other.columnCount_;
    ownsStatement_ = other.ownsStatement_;
  }
  return *this;
}

CppSQLite3Query::~CppSQLite3Query() {
  release();
}

void CppSQLite3Query::release() noexcept {
  // A statement not owned is left to whoever created it.
  if (stmt_ && ownsStatement_) sqlite3_finalize(stmt_);  // errors of a finished cursor are of no use
  stmt_ = nullptr;
}

void CppSQLite3Query::checkStatement() const {
  if (!stmt_) throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Null Virtual Machine pointer");
}

void CppSQLite3Query::checkIndex(int index) const {
  checkStatement();
  if (index < 0 || index >= columnCount_)
    throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Invalid field index requested");
}

void CppSQLite3Query::advance() {
  checkStatement();
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_DONE) {
    atEnd_ = true;
  } else if (rc != SQLITE_ROW) {
    const int frc = sqlite3_finalize(stmt_);
    // Nulled after finalizing, so later calls throw the "Null Virtual Machine pointer" error.
    stmt_ = nullptr;
    // Prefers finalize's code, which carries the specific error, over the bare step result.
    throw CppSQLite3Exception(frc != SQLITE_OK ? frc : rc, db_ ? sqlite3_errmsg(db_) : "");
  }
}

bool CppSQLite3Query::columnIsNull(int index) const {
  checkIndex(index);
  return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

int CppSQLite3Query::intColumn(int index) const {
  checkIndex(index);
  // Checking the type first lets NULL read as 0 explicitly.
  return sqlite3_column_type(stmt_, index) == SQLITE_NULL ? 0 : sqlite3_column_int(stmt_, index);
}

std::int64_t CppSQLite3Query::int64Column(int index) const {
  checkIndex(index);
  return sqlite3_column_type(stmt_, index) == SQLITE_NULL ? 0 : sqlite3_column_int64(stmt_, index);
}

std::string CppSQLite3Query::textColumn(int index) const {
  checkIndex(index);
  const auto* text = sqlite3_column_text(stmt_, index);
  if (!text) return {};
  // The byte count is used so a text with an embedded NUL is kept whole.
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
}

const unsigned char* CppSQLite3Query::blobColumn(int index, int* length) const {
  checkIndex(index);
  const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, index));
  // length is optional; pass null to skip it.
  if (length) *length = sqlite3_column_bytes(stmt_, index);
  return data;
}
