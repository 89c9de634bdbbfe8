#pragma once
// Faults the content host can put into a response, written as query parameters:
//   drop=N      send N body bytes, then reset the connection
//   short=N     announce the full Content-Length, send N body bytes, then close normally
//   stall=S     wait S seconds (fractions allowed) before the status line ...
//   stall_at=N  ... or, with stall_at, after N body bytes
//   status=C    answer with status C (404, 500, 503 ...) and a short text body
//   times=K     only the first K requests that carry this fault are affected
//   ranged=1    only requests with a Range line are affected (a tail or resume request)
// A plan comes either from the request's own query or from the run-wide setting.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace service {

struct FaultPlan {
  std::optional<int> status;
  std::optional<std::uint64_t> dropAfter;
  std::optional<std::uint64_t> shortAfter;
  double stallSeconds = 0;
  std::optional<std::uint64_t> stallAt;  // nothing: stall before the status line
  std::optional<int> times;
  bool rangedOnly = false;

  bool any() const { return status || dropAfter || shortAfter || stallSeconds > 0; }
  // The plan in its query form ("drop=1000&times=1"); empty when there is no fault.
  std::string describe() const;

  // Reads the fault keys of a query string; other keys are ignored. A fault key with a bad
  // value is an error (so a typo in a test never silently means "no fault").
  static std::optional<FaultPlan> parse(std::string_view query, std::string& error);
  static bool isFaultKey(std::string_view key);
};

}  // namespace service
