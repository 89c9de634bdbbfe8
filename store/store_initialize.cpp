// Opening the store: structural checks, the current member, the counters and the lists.
#include <sqlite3.h>
#include <sys/stat.h>

#include "store/cppsqlite3_db.h"
#include "vexil/log.h"

void CppSQLite3DB::resetState() {
  freeAllItems();
  playCount_ = 0;
  playCountDay_ = 0;
  firstLaunch_ = 0;
  signedIn_ = 0;
  userId_ = kNoUser;
  userStrId_.clear();
  lastPlayId_ = 0;
  uno_.clear();
  token_.clear();
  sid_.clear();
  lastLoginTime_.clear();
}

namespace {

CppSQLite3DB::OpenTrouble troubleOf(int code) {
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return CppSQLite3DB::OpenTrouble::Busy;
    case SQLITE_CORRUPT:
      return CppSQLite3DB::OpenTrouble::Damaged;
    default:
      return CppSQLite3DB::OpenTrouble::None;
  }
}

}  // namespace

bool CppSQLite3DB::initialize(const std::string& path) {
  openTrouble_ = OpenTrouble::None;
  try {
    close();
    resetState();
    open(path);
    // The member's session token lives in this file.
    ::chmod(path.c_str(), 0600);

    // A damaged page must be known before the first write below touches the file: the recovery
    // keeps the file as it was and salvages its rows.
    {
      CppSQLite3Query check = openQuery("PRAGMA quick_check(1);");
      const std::string verdict = check.atEnd() ? std::string("ok") : check.textColumn(0);
      if (verdict != "ok") {
        check.release();
        vexil::log("DB initialize, damaged data file: %s", verdict.c_str());
        openTrouble_ = OpenTrouble::Damaged;
        close();
        return false;
      }
    }

    if (openQuery("select Schema_Id from TB_Schema;").atEnd()) {
      vexil::log("DB initialize, Schema is not found");
      close();
      return false;
    }
    {
      CppSQLite3Query q = openQuery("select Param2 from TB_Attr where Attr_Id=1;");
      if (q.atEnd()) {
        q.release();
        vexil::log("DB initialize, Attr is not found");
        close();
        return false;
      }
      userId_ = q.intColumn(0);
    }
    if (openQuery("select Param2 from TB_Attr where Attr_Id=2;").atEnd()) {
      execute("INSERT INTO TB_Attr (Attr_Id, Param1, Param2) VALUES (2, NULL, 1);");
      firstLaunch_ = 1;
    }
    {
      CppSQLite3Query q = openQuery("select Param2 from TB_Attr where Attr_Id=3;");
      if (!q.atEnd()) playCount_ = q.intColumn(0);
    }
    {
      CppSQLite3Query q = openQuery("select Param2 from TB_Attr where Attr_Id=4;");
      playCountDay_ = q.atEnd() ? today() : q.intColumn(0);
    }
    {
      CppSQLite3Query q = openQuery(
          "select User_StrId,User_Name,LastPlayId,Uno,Token,Sid,LastLoginTime from TB_User where User_Id=" +
          std::to_string(userId_) + ";");
      if (q.atEnd()) {
        vexil::log("DB initialize, User is not found.%d", userId_);
        userId_ = kNoUser;
        lastPlayId_ = 0;
      } else {
        userStrId_ = q.textColumn(0);
        lastPlayId_ = q.intColumn(2);
        uno_ = q.textColumn(3);
        token_ = q.textColumn(4);
        sid_ = q.textColumn(5);
        lastLoginTime_ = q.textColumn(6);
      }
    }
    loadPlayList();
    if (openTrouble_ == OpenTrouble::Damaged) {
      // A list could be read only in part: loading it as it is would let the next write make the
      // loss permanent.
      resetState();
      close();
      return false;
    }
    return true;
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB initialize, error=%s", e.errorMessage().c_str());
    openTrouble_ = troubleOf(e.errorCode());
    try {
      close();
    } catch (const CppSQLite3Exception&) {
    }
    return false;
  }
}
