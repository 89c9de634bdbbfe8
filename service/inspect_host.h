#pragma once
// The inspection API (plain HTTP on loopback) for tests and people:
//   GET  /health              {"ok":true}
//   GET  /requests[?path=P]   every API request in arrival order (optionally one path)
//   GET  /reports             the play reports: stream count, play log, full-play log
//   GET  /stats               the start statistics
//   GET  /uploads             crash-log uploads; GET /uploads/<id> gives the stored file
//   GET  /content             content transfers with the bytes actually sent
//   GET  /faults              the run-wide content fault
//   POST /faults              body: a fault query ("drop=1000&times=1"); empty body clears it
//   DELETE /faults            clears it
//   POST /reset               back to a fresh start (records, faults, members' state)
//   GET  /members             the members with their failure counts and sessions
//   POST /update              body "version=V" announces V in the update check; empty: none
//   POST /web-ticket          body "member=ID": the three values of a web-page sign-in
//   POST /prepare             body "songs=ID,ID[&formats=320.mp3,192.mp3,flac,preview.mp3]":
//                             encode those song files now
#include "service/http_server.h"

namespace service {

class Service;

class InspectHost {
public:
  explicit InspectHost(Service& service) : service_(service) {}
  void handle(const HttpRequest& request, HttpExchange& exchange);

private:
  Service& service_;
};

}  // namespace service
