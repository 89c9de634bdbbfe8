#pragma once
// A store transaction as a scoped object: begun when made, rolled back when it goes out of scope
// without commit() — an early return or an exception never leaves the connection inside a
// transaction that nobody ends (every later change would join it and be lost). Inside a
// transaction someone else began, it joins that one and neither commits nor rolls back.
//
//   StoreTransaction t(db);
//   ... changes ...
//   t.commit();
class CppSQLite3DB;

class StoreTransaction {
public:
  explicit StoreTransaction(CppSQLite3DB& db);
  ~StoreTransaction();
  StoreTransaction(const StoreTransaction&) = delete;
  StoreTransaction& operator=(const StoreTransaction&) = delete;

  // False when the commit failed (the transaction is then rolled back); true otherwise, also when
  // joined (the outer transaction decides) or when no transaction could be begun.
  bool commit();
  // False when "BEGIN TRANSACTION;" failed: the changes then run one by one.
  bool begun() const { return own_ || joined_; }

private:
  CppSQLite3DB& db_;
  bool own_ = false;     // this object began the transaction and ends it
  bool joined_ = false;  // an outer transaction was running
  bool done_ = false;
};
