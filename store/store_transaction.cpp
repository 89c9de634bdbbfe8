#include "store/store_transaction.h"

#include "store/cppsqlite3_db.h"

StoreTransaction::StoreTransaction(CppSQLite3DB& db) : db_(db) {
  if (db_.inTransaction()) joined_ = true;
  else own_ = db_.beginTransaction();
}

StoreTransaction::~StoreTransaction() {
  if (own_ && !done_ && db_.inTransaction()) db_.rollbackTransaction();
}

bool StoreTransaction::commit() {
  if (done_) return false;
  done_ = true;
  // Joined: the outer transaction decides. Not begun: each change was already written alone.
  return !own_ || db_.commitTransaction();
}
