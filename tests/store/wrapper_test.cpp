// The SQLite layer on a real file: cursors, statements, errors and formatting.
#include <gtest/gtest.h>

#include "store/cppsqlite3_db.h"
#include "store/cppsqlite3_format_buffer.h"
#include "support/temp_dir.h"

namespace {

// Row 1 has N NULL and row 2 has N 20, and the cursor tests rely on both.
class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.open(dir.file("w.db"));
    db.runNarrowStatement(
        "CREATE TABLE T (Id INTEGER PRIMARY KEY, N INTEGER, S TEXT NOT NULL DEFAULT '');"
        "INSERT INTO T (Id, N, S) VALUES (1, NULL, 'one');"
        "INSERT INTO T (Id, N, S) VALUES (2, 20, 'two');");
  }
  testsupport::TempDir dir;
  CppSQLite3DB db;
};

// Runs `f` and returns the exception it threw (code -1 when it threw none).
template <typename F>
CppSQLite3Exception caught(F f) {
  // Returns the exception by value. Code -1 marks that nothing was thrown.
  try {
    f();
  } catch (const CppSQLite3Exception& e) {
    return e;
  }
  return CppSQLite3Exception(-1, "nothing thrown");
}

// The message is the code's name, the code in brackets, ': ' and then the detail. A null detail is
// taken as empty. Codes without a name, such as 26 or -3, read UNKNOWN_ERROR, and 1000 is the
// layer's own code.
TEST(WrapperException, MessageIsNameCodeAndDetail) {
  struct Case {
    int code;
    const char* detail;
    const char* message;
  } cases[] = {
      {1, "no such table: X", "SQLITE_ERROR[1]: no such table: X"},
      {19, "UNIQUE constraint failed", "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed"},
      {25, "", "SQLITE_RANGE[25]: "},
      {101, nullptr, "SQLITE_DONE[101]: "},
      {1000, "Invalid field index requested", "CPPSQLITE_ERROR[1000]: Invalid field index requested"},
      {26, "file is not a database", "UNKNOWN_ERROR[26]: file is not a database"},
      {-3, "x", "UNKNOWN_ERROR[-3]: x"},
  };
  for (const auto& c : cases) {
    CppSQLite3Exception e(c.code, c.detail);
    EXPECT_EQ(e.errorCode(), c.code);
    EXPECT_EQ(e.errorMessage(), c.message);
    CppSQLite3Exception copy = e;  // a copy owns its own text
    EXPECT_EQ(copy.errorMessage(), c.message);
  }
  // The name table covers 0, 23 and 100 but not 99, which falls to UNKNOWN_ERROR.
  EXPECT_STREQ(CppSQLite3Exception::errorCodeAsString(0), "SQLITE_OK");
  EXPECT_STREQ(CppSQLite3Exception::errorCodeAsString(23), "SQLITE_AUTH");
  EXPECT_STREQ(CppSQLite3Exception::errorCodeAsString(100), "SQLITE_ROW");
  EXPECT_STREQ(CppSQLite3Exception::errorCodeAsString(99), "UNKNOWN_ERROR");
}

TEST_F(WrapperTest, QueryWithoutRowsIsAtEndAtOnce) {
  // openQuery steps to the first row at once, so an empty result is already at its end before any
  // advance.
  CppSQLite3Query q = db.openQuery("select Id from T where Id > 5;");
  EXPECT_TRUE(q.atEnd());
}

TEST_F(WrapperTest, RowsInOrderAndNullsReadAsZeroAndEmpty) {
  CppSQLite3Query q = db.openQuery("select Id, N, NULL, S from T order by Id;");
  ASSERT_FALSE(q.atEnd());
  EXPECT_EQ(q.columnCount(), 4);
  EXPECT_EQ(q.intColumn(0), 1);
  // A NULL reads as 0 from intColumn and as "" from textColumn. Only columnIsNull tells it apart
  // from a stored 0 or empty text.
  EXPECT_EQ(q.intColumn(1), 0);
  EXPECT_TRUE(q.columnIsNull(1));
  EXPECT_EQ(q.textColumn(2), "");
  EXPECT_EQ(q.textColumn(3), "one");
  q.advance();
  ASSERT_FALSE(q.atEnd());
  EXPECT_EQ(q.intColumn(1), 20);
  EXPECT_EQ(q.textColumn(3), "two");
  q.advance();
  EXPECT_TRUE(q.atEnd());
}

TEST_F(WrapperTest, BadColumnIndexAndMissingStatementThrowLayerErrors) {
  CppSQLite3Query q = db.openQuery("select Id, S from T;");
  // With two columns the valid indices are 0 and 1, so -1, 2 and 100 all throw code 1000.
  for (int index : {-1, 2, 100}) {
    auto e = caught([&] { q.intColumn(index); });
    EXPECT_EQ(e.errorCode(), 1000);
    EXPECT_EQ(e.errorMessage(), "CPPSQLITE_ERROR[1000]: Invalid field index requested");
    EXPECT_EQ(caught([&] { q.textColumn(index); }).errorCode(), 1000);
  }
  // The move leaves q without a statement, so reading or advancing q afterwards throws instead of
  // touching the moved statement.
  CppSQLite3Query moved = std::move(q);
  EXPECT_EQ(moved.intColumn(0), 1);
  for (auto e : {caught([&] { q.intColumn(0); }), caught([&] { q.advance(); })})
    EXPECT_EQ(e.errorMessage(), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
}

TEST_F(WrapperTest, AssigningACursorReleasesTheTargetsStatement) {
  CppSQLite3Query a = db.openQuery("select Id from T order by Id;");
  CppSQLite3Query b = db.openQuery("select S from T where Id = 2;");
  // Move-assignment finalizes a's own statement before taking over b's. release then finalizes
  // that one, so no open statement is left to block close.
  a = std::move(b);
  EXPECT_EQ(a.textColumn(0), "two");
  a.release();
  // With every statement finalized the connection closes cleanly.
  EXPECT_NO_THROW(db.close());
}

TEST_F(WrapperTest, ClosedConnectionRefusesStatements) {
  db.close();
  EXPECT_NO_THROW(db.close());  // closing twice is harmless
  // Each way of running SQL checks the connection first and throws the layer's error.
  for (auto e : {caught([&] { db.runStatement("select 1;"); }), caught([&] { db.openQuery("select 1;"); }),
                 caught([&] { db.runNarrowStatement("select 1;"); })})
    EXPECT_EQ(e.errorMessage(), "CPPSQLITE_ERROR[1000]: Database not open");
}

TEST_F(WrapperTest, RunStatementRunsOnlyTheFirstStatement) {
  // runStatement returns 0 here and stops after the first statement, so Id 3 exists and Id 4 does
  // not.
  EXPECT_EQ(db.runStatement("INSERT INTO T (Id, N) VALUES (3, 3); INSERT INTO T (Id, N) VALUES (4, 4);"), 0);
  EXPECT_FALSE(db.openQuery("select 1 from T where Id = 3;").atEnd());
  EXPECT_TRUE(db.openQuery("select 1 from T where Id = 4;").atEnd());
}

TEST_F(WrapperTest, FailingStatementsThrowWithSqlitesMessage) {
  // A missing table fails at prepare, with code 1 and SQLite's message after the code's name.
  auto syntax = caught([&] { db.runStatement("INSERT INTO Nowhere VALUES (1);"); });
  EXPECT_EQ(syntax.errorCode(), 1);
  EXPECT_EQ(syntax.errorMessage(), "SQLITE_ERROR[1]: no such table: Nowhere");

  // A constraint is reported through the step, which the legacy prepare reports as SQLITE_ERROR.
  auto duplicate = caught([&] { db.runStatement("INSERT INTO T (Id, N) VALUES (1, 5);"); });
  EXPECT_EQ(duplicate.errorCode(), 1);
  EXPECT_NE(duplicate.errorMessage().find("UNIQUE constraint failed: T.Id"), std::string::npos)
      << duplicate.errorMessage();

  // runNarrowStatement reports the constraint with its own code, 19, where runStatement gave 1.
  auto narrow = caught([&] { db.runNarrowStatement("INSERT INTO T (Id, S) VALUES (9, NULL);"); });
  EXPECT_EQ(narrow.errorCode(), 19);
  EXPECT_NE(narrow.errorMessage().find("NOT NULL constraint failed: T.S"), std::string::npos);

  // An unknown column also fails at prepare, with code 1.
  EXPECT_EQ(caught([&] { db.openQuery("select Missing from T;"); }).errorCode(), 1);
}

TEST_F(WrapperTest, NarrowStatementReportsRowsChangedAndLastRowId) {
  // The result is the number of rows changed: both rows for the first update, and none when the
  // WHERE matches nothing.
  EXPECT_EQ(db.runNarrowStatement("UPDATE T SET N = 7;"), 2);
  EXPECT_EQ(db.runNarrowStatement("UPDATE T SET N = 7 WHERE Id = 99;"), 0);
  // Id is an INTEGER PRIMARY KEY, so the new row takes the next value after 2, and lastRowId
  // returns it.
  db.runNarrowStatement("INSERT INTO T (N) VALUES (1);");
  EXPECT_EQ(db.lastRowId(), 3);
}

// %Q puts the value in single quotes and doubles every quote inside it. So "it's" becomes 'it''s',
// and the injection text stays a single literal. A null becomes the bare word NULL. %q doubles
// quotes without adding the outer pair.
TEST(WrapperFormat, QuotingNeverLetsAValueOutOfItsText) {
  struct Case {
    const char* fmt;
    const char* value;
    const char* expected;
  } cases[] = {
      {"x=%Q;", "plain", "x='plain';"},
      {"x=%Q;", "it's", "x='it''s';"},
      {"x=%Q;", "'); DROP TABLE T; --", "x='''); DROP TABLE T; --';"},
      {"x=%Q;", nullptr, "x=NULL;"},
      {"x='%q';", "a''b", "x='a''''b';"},
      {"x=%Q;", "", "x='';"},
  };
  // One buffer serves every case, and each format call replaces the text from the call before.
  CppSQLite3FormatBuffer buffer;
  for (const auto& c : cases) EXPECT_STREQ(buffer.format(c.fmt, c.value), c.expected);
  EXPECT_STREQ(buffer.format("%d,%s", 42, "raw"), "42,raw");  // formatting again replaces the text
}

}  // namespace
