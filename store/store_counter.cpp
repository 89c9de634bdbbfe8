// The daily play counter: attribute 3 holds today's count, attribute 4 the day it belongs to.
#include "store/cppsqlite3_db.h"
#include "store/cppsqlite3_format_buffer.h"
#include "vexil/log.h"

void CppSQLite3DB::writePlayCount() {
  try {
    CppSQLite3FormatBuffer sql;
    // A zero result from the UPDATE is taken as a missing attribute row, which is then inserted
    // with the same value.
    if (runNarrowStatement(sql.format("UPDATE TB_Attr SET Param2=%d where Attr_Id = 3;", playCount_)) == 0)
      runNarrowStatement(
          sql.format("INSERT INTO TB_Attr (Attr_Id, Param1, Param2) VALUES (3, NULL, %d);", playCount_));
    if (runNarrowStatement(sql.format("UPDATE TB_Attr SET Param2=%d where Attr_Id = 4;", playCountDay_)) == 0)
      runNarrowStatement(
          sql.format("INSERT INTO TB_Attr (Attr_Id, Param1, Param2) VALUES (4, NULL, %d);", playCountDay_));
  } catch (const CppSQLite3Exception& e) {
    // Errors are only logged, and the in-memory count keeps its new value even when it could not
    // be stored.
    vexil::log("DB writePlayCount, error=%s", e.errorMessage().c_str());
  }
}

void CppSQLite3DB::addPlayCount() {
  const int day = today();
  if (day == playCountDay_) {
    ++playCount_;
  } else {
    playCount_ = 0;
    playCountDay_ = day;
  }
  writePlayCount();
}

void CppSQLite3DB::resetPlayCount() {
  playCount_ = 0;
  playCountDay_ = today();
  writePlayCount();
}

bool CppSQLite3DB::isPlayCountOver(int limit) {
  const int day = today();
  // On the same day, limit 5 with count 5 returns true. On a new day the count is reset and
  // stored, so this check alone starts the day.
  if (day == playCountDay_) return playCount_ >= limit;
  playCount_ = 0;
  playCountDay_ = day;
  writePlayCount();
  return false;
}
