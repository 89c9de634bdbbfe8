// The current member, the last played song and transactions.
#include "store/cppsqlite3_db.h"
#include "store/cppsqlite3_format_buffer.h"
#include "vexil/log.h"

// Switches the signed-in member. An empty id signs out and sets kNoUser; otherwise the member's
// TB_User row is found by User_StrId or created, and uno_, token_, sid_ and lastLoginTime_ are
// stored into it. In both cases TB_Attr row 1 then records the id in Param2.
void CppSQLite3DB::changeUser(const std::string& userStrId) {
  userStrId_ = userStrId;
  if (userStrId.empty()) {
    signedIn_ = 0;
    userId_ = kNoUser;
  } else {
    signedIn_ = 1;
    // Stays 0 when the lookup or write below throws, so Param2 then records 0.
    userId_ = 0;
    try {
      CppSQLite3FormatBuffer sql;
      int foundId = 0;
      bool found = false;
      {
        // The query lives only in this block, so its statement is finished before the INSERT or
        // UPDATE below writes to TB_User.
        CppSQLite3Query q = openQuery(
            sql.format("select User_Id, LastPlayId from TB_User where User_StrId=%Q;", userStrId.c_str()));
        if (!q.atEnd()) {
          found = true;
          foundId = q.intColumn(0);
          lastPlayId_ = q.intColumn(1);
        }
      }
      if (!found) {
        runNarrowStatement(sql.format(
            "INSERT INTO TB_User (User_StrId,User_Name,LastPlayId,Uno,Token,Sid,LastLoginTime) VALUES "
            "(%Q,'',0,%Q,%Q,%Q,%Q)",
            userStrId.c_str(), uno_.c_str(), token_.c_str(), sid_.c_str(), lastLoginTime_.c_str()));
        // User_Id is AUTOINCREMENT, so the new row's rowid is its id.
        userId_ = static_cast<int>(lastRowId());
      } else {
        userId_ = foundId;
        // LastPlayId is written back as it was read above, so only the name and session fields
        // change.
        runNarrowStatement(sql.format(
            "UPDATE TB_User SET User_Name='',LastPlayId=%d,Uno=%Q,Token=%Q,Sid=%Q,LastLoginTime=%Q where "
            "User_Id = %d; ",
            lastPlayId_, uno_.c_str(), token_.c_str(), sid_.c_str(), lastLoginTime_.c_str(), userId_));
      }
    } catch (const CppSQLite3Exception& e) {
      vexil::log("DB changeUser, error=%s", e.errorMessage().c_str());
    }
  }
  try {
    execute("UPDATE TB_Attr SET Param2=" + std::to_string(userId_) + " where Attr_Id=1");
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB changeUser2, error=%s", e.errorMessage().c_str());
  }
}

void CppSQLite3DB::changeMemToken(const std::string& token) {
  // Ignored while signed out; token_ is set before the write, so a failed write still leaves the
  // new token in memory.
  if (!signedIn_) return;
  token_ = token;
  try {
    CppSQLite3FormatBuffer sql;
    runNarrowStatement(
        sql.format("UPDATE TB_User SET Token=%Q where User_Id = %d; ", token_.c_str(), userId_));
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB changeMemToken, error=%s", e.errorMessage().c_str());
  }
}

// Finds the item in the loaded play list whose dbId_ equals the stored LastPlayId; null when there
// is no row, the id is 0 or less, no loaded item matches, or the query fails.
PlayItem* CppSQLite3DB::getLastMusicItemOfUser() {
  try {
    CppSQLite3Query q = openQuery("select LastPlayId from TB_User where User_Id=1;");
    if (q.atEnd()) return nullptr;
    const int id = q.intColumn(0);
    if (id <= 0) return nullptr;
    for (PlayItem* item : playList_)
      if (item->dbId_ == id) return item;
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB getLastMusicItemOfUser, error=%s", e.errorMessage().c_str());
  }
  return nullptr;
}

void CppSQLite3DB::setLastMusicItemOfUser(const PlayItem* item) {
  if (!item) return;
  lastPlayId_ = item->dbId_;
  try {
    execute("UPDATE TB_User SET LastPlayId=" + std::to_string(lastPlayId_) + " where User_Id = 1; ");
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB setLastMusicItemOfUser, error=%s", e.errorMessage().c_str());
  }
}

// These three turn SQLite errors into a logged false; StoreTransaction builds on them.
bool CppSQLite3DB::beginTransaction() {
  try {
    execute("BEGIN TRANSACTION;");
    return true;
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB beginTransaction, error=%s", e.errorMessage().c_str());
    return false;
  }
}

bool CppSQLite3DB::commitTransaction() {
  try {
    execute("COMMIT TRANSACTION;");
    return true;
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB commitTransaction, error=%s", e.errorMessage().c_str());
    // A transaction left open would swallow every later change and lose it at exit.
    if (inTransaction()) rollbackTransaction();
    return false;
  }
}

bool CppSQLite3DB::rollbackTransaction() {
  try {
    execute("ROLLBACK TRANSACTION;");
    return true;
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB rollbackTransaction, error=%s", e.errorMessage().c_str());
    return false;
  }
}
