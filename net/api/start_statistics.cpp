/*
 * Builds one start report, posts it and records its outcome in the store. The work is split into
 * three calls so that only the post runs off the store's thread. makeStartReport comes first, and
 * keepStartReport comes last with the status that postStartReport returned.
 */
#include "net/api/start_statistics.h"

#include "net/api_call.h"
#include "store/cppsqlite3_db.h"

namespace net::api {

std::string startKind(bool storeNewlyCreated, bool autorun) {
  if (storeNewlyCreated) return "10";
  return autorun ? "30" : "20";
}

StartReport makeStartReport(CppSQLite3DB& db, const std::string& kind, const std::string& memberId) {
  // A guest gets an empty uno instead of db.uno_, so the stored member's number never goes out
  // with a start where nobody is signed in.
  StartReport report{kind, memberId.empty() ? std::string() : db.uno_, ApiRequest(endpoints::kStatistics)};
  // The statistics data arrives already encoded from the store.
  report.request.addLiteral("&" + db.makeStatData(kind, report.uno));
  return report;
}

int postStartReport(const StartReport& report) {
  return callApi(endpoints::kStatistics, report.request).status;
}

void keepStartReport(CppSQLite3DB& db, const StartReport& report, int status) {
  // Only status 200 clears the stored starts; any other status, 520 included, stores this one.
  if (status == 200) {
    db.removeAllStatItem();
  } else {
    db.addStatItem(report.kind, report.uno);
    db.remove24StatItem();
  }
}

int sendStartStatistics(CppSQLite3DB& db, const std::string& kind, const std::string& memberId) {
  const StartReport report = makeStartReport(db, kind, memberId);
  const int status = postStartReport(report);
  keepStartReport(db, report, status);
  return status;
}

}  // namespace net::api
