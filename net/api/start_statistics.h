#pragma once
// The start statistics ("/pcplayer/etc/jStat.json"): one report per start of the player, with
// every start of the last 24 hours that could not be delivered before.
//
// The report is made and its outcome kept on the thread that owns the store; only the request
// itself may go to another thread (the player sends it off its main thread).
#include <string>

#include "net/api_request.h"

class CppSQLite3DB;

namespace net::api {

// "10" the store was created at this start (first run after installing), "30" started by the
// system's autostart, else "20".
std::string startKind(bool storeNewlyCreated, bool autorun);

struct StartReport {
  std::string kind;
  std::string uno;  // the member's number, empty for a guest
  ApiRequest request;
};

// The report for this start. `memberId` is the signed-in member's id, empty for a guest. The
// caller has switched the store to that user and published the session values (the request's
// session key is made from them here: a start with nobody signed in must not carry the key of
// the member stored last).
StartReport makeStartReport(CppSQLite3DB& db, const std::string& kind, const std::string& memberId);
// Sends it (any thread); the status.
int postStartReport(const StartReport& report);
// Delivered: the stored starts are deleted; otherwise this start is stored and starts older
// than 24 hours are dropped.
void keepStartReport(CppSQLite3DB& db, const StartReport& report, int status);

// The three steps on the calling thread. Returns the status.
int sendStartStatistics(CppSQLite3DB& db, const std::string& kind, const std::string& memberId);

}  // namespace net::api
