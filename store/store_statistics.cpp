// Launch statistics that could not be delivered yet.
#include <charconv>
#include <cstdio>
#include <ctime>

#include "store/cppsqlite3_db.h"
#include "store/cppsqlite3_format_buffer.h"
#include "store/request_value.h"
#include "vexil/log.h"

// Unknown codes give the empty string, which makeStatData leaves out of the code list.
const char* CppSQLite3DB::statTypeName(const std::string& type) {
  if (type == "10") return "INSTALL";
  if (type == "20") return "LAUNCH_MANUAL";
  if (type == "30") return "LAUNCH_AUTO";
  return "";
}

bool CppSQLite3DB::addStatItem(const std::string& type, const std::string& uno) {
  int typeNumber = 0;
  // from_chars must consume the whole text, so "10" passes while "", "1x" or " 10" fail before any
  // SQL runs; the parsed number, not the text, goes into the Type column.
  const auto [end, ec] = std::from_chars(type.data(), type.data() + type.size(), typeNumber);
  if (ec != std::errc() || end != type.data() + type.size()) {
    vexil::log("DB addStatItem, error=invalid type");
    return false;
  }
  try {
    CppSQLite3FormatBuffer sql;
    runNarrowStatement(
        sql.format("INSERT INTO TB_Statistics (Type,Uno,StatData,CreateDate) VALUES "
                   "(%d,%Q,NULL,datetime('now', 'localtime'));",
                   typeNumber, uno.c_str()));
    return true;
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB addStatItem, error=%s", e.errorMessage().c_str());
    return false;
  }
}

// Builds the request from this launch and each row of the last 24 hours, newest first, as three
// ';'-joined lists. Example: type "30", uno "U1" and one stored row (10, "U0") give memUno U1;U0
// and code LAUNCH_AUTO;INSTALL before encoding. A code without a name adds nothing to code, so
// that list can be shorter than the others; a failed query still sends what was gathered.
std::string CppSQLite3DB::makeStatData(const std::string& type, const std::string& uno) {
  const std::tm now = localNow();
  char time[32];
  std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &now);
  std::string numbers = uno, names = statTypeName(type), times = time;
  try {
    for (CppSQLite3Query q = openQuery("select Type,Uno,CreateDate from TB_Statistics WHERE CreateDate > "
                                       "datetime('now','localtime','-24 hour') order by CreateDate DESC;");
         !q.atEnd(); q.advance()) {
      numbers += ";" + q.textColumn(1);
      const char* name = statTypeName(std::to_string(q.intColumn(0)));
      if (*name) names += std::string(";") + name;
      times += ";" + q.textColumn(2);
    }
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB makeStatData, error=%s", e.errorMessage().c_str());
  }
  return "memUno=" + store::encodeRequestValue(numbers) + "&code=" + store::encodeRequestValue(names) +
         "&dt=" + store::encodeRequestValue(times);
}

// CreateDate is local 'YYYY-MM-DD HH:MM:SS' text, so this string comparison orders by time.
bool CppSQLite3DB::remove24StatItem() {
  try {
    runNarrowStatement(
        "DELETE FROM TB_Statistics WHERE CreateDate < datetime('now','localtime','-24 hour');");
    return true;
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB remove24StatItem, error=%s", e.errorMessage().c_str());
    return false;
  }
}

bool CppSQLite3DB::removeAllStatItem() {
  try {
    runNarrowStatement("DELETE FROM TB_Statistics;");
    return true;
  } catch (const CppSQLite3Exception& e) {
    vexil::log("DB removeAllStatItem, error=%s", e.errorMessage().c_str());
    return false;
  }
}
