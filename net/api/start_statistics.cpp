#include "net/api/start_statistics.h"

#include "net/api_call.h"
#include "store/cppsqlite3_db.h"

namespace net::api {

std::string startKind(bool storeNewlyCreated, bool autorun) {
  if (storeNewlyCreated) return "10";
  return autorun ? "30" : "20";
}

int sendStartStatistics(CppSQLite3DB& db, const std::string& kind, const std::string& memberId) {
  const std::string uno = memberId.empty() ? std::string() : db.uno_;
  ApiRequest request(endpoints::kStatistics);
  // The statistics data arrives already encoded from the store.
  request.addLiteral("&" + db.makeStatData(kind, uno));
  const ApiResult r = callApi(endpoints::kStatistics, request);
  if (r.status == 200) {
    db.removeAllStatItem();
  } else {
    db.addStatItem(kind, uno);
    db.remove24StatItem();
  }
  return r.status;
}

}  // namespace net::api
