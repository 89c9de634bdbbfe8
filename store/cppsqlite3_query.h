#pragma once
// A forward-only cursor over the rows of one statement. It moves by value: the moved-from
// cursor no longer owns a statement.
#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class CppSQLite3Query {
 public:
  CppSQLite3Query() = default;
  CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool atEnd, bool ownsStatement = true);
  CppSQLite3Query(CppSQLite3Query&& other) noexcept;
  // Releases this cursor's own statement first (its errors are dropped), then takes over.
  CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
  CppSQLite3Query(const CppSQLite3Query&) = delete;
  CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
  virtual ~CppSQLite3Query();

  bool atEnd() const { return atEnd_; }
  // Steps to the next row; an SQLite error finalizes the statement and throws.
  void advance();

  int columnCount() const { return columnCount_; }
  bool columnIsNull(int index) const;
  int intColumn(int index) const;             // NULL reads as 0
  std::int64_t int64Column(int index) const;  // NULL reads as 0
  std::string textColumn(int index) const;    // NULL reads as ""
  // The column's bytes (a blob, or a text without its terminating NUL); null for NULL.
  const unsigned char* blobColumn(int index, int* length) const;

  // Finalizes an owned statement; never throws.
  void release() noexcept;

 private:
  void checkStatement() const;
  void checkIndex(int index) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool atEnd_ = true;
  int columnCount_ = 0;
  bool ownsStatement_ = false;
};
