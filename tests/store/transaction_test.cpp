// Scoped store transactions on a real file: what a scope without commit leaves behind.
#include <gtest/gtest.h>

#include <stdexcept>

#include "store/cppsqlite3_db.h"
#include "store/store_startup.h"
#include "store/store_transaction.h"
#include "support/temp_dir.h"

namespace {

// Counts through the given connection, so rows inserted inside that connection's own open
// transaction are counted too.
int rowsOf(CppSQLite3DB& db) { return db.openQuery("select count(*) from T;").intColumn(0); }

// The cases run in order on one table, so rowsAfter is cumulative. The committed row stays and the
// two later inserts are rolled back, which leaves 1 after every case.
TEST(StoreTransaction, ChangesStayOnlyWhenCommitted) {
  testsupport::TempDir dir;
  CppSQLite3DB db;
  db.open(dir.file("t.db"));
  db.runNarrowStatement("create table T (x integer);");
  struct Case {
    const char* name;
    bool commit;
    bool throwInside;
    int rowsAfter;
  } cases[] = {
      {"committed", true, false, 1},
      {"left without commit", false, false, 1},
      {"left by an exception", false, true, 1},
  };
  for (const auto& c : cases) {
    try {
      StoreTransaction t(db);
      EXPECT_TRUE(t.begun()) << c.name;
      db.runNarrowStatement("insert into T values (1);");
      if (c.throwInside) throw std::runtime_error("failure in the middle");
      if (c.commit) {
        EXPECT_TRUE(t.commit()) << c.name;
      }
    } catch (const std::runtime_error&) {
    }
    // The scope must end its transaction when it is left, by an exception as well. Otherwise later
    // statements would join the still-open transaction.
    EXPECT_FALSE(db.inTransaction()) << c.name << ": the connection was left inside a transaction";
    EXPECT_EQ(rowsOf(db), c.rowsAfter) << c.name;
  }
  // After the rolled-back scopes, a change outside any transaction is written at once.
  db.runNarrowStatement("insert into T values (2);");
  // A second connection sees only committed data. Reading 2 here shows that both the first commit
  // and the later autocommit write reached the file.
  CppSQLite3DB other;
  other.open(dir.file("t.db"));
  EXPECT_EQ(rowsOf(other), 2);
}

// A StoreTransaction begun inside an open transaction neither commits it nor rolls it back.
// Rolling back the outer transaction then removes both inserted rows, which gives 0.
TEST(StoreTransaction, InsideAnOuterTransactionTheOuterOneDecides) {
  testsupport::TempDir dir;
  CppSQLite3DB db;
  db.open(dir.file("t.db"));
  db.runNarrowStatement("create table T (x integer);");
  ASSERT_TRUE(db.beginTransaction());
  {
    StoreTransaction inner(db);
    db.runNarrowStatement("insert into T values (1);");
    EXPECT_TRUE(inner.commit());
    EXPECT_TRUE(db.inTransaction()) << "the inner scope ended the outer transaction";
  }
  {
    StoreTransaction inner(db);  // left without commit: the outer transaction still goes on
    db.runNarrowStatement("insert into T values (2);");
  }
  EXPECT_TRUE(db.inTransaction());
  ASSERT_TRUE(db.rollbackTransaction());
  EXPECT_EQ(rowsOf(db), 0);
}

}  // namespace
