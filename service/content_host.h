#pragma once
// The content host (plain HTTP): song files with byte ranges, a deterministic byte source for
// transfer tests, and the faults of fault_plan.h chosen per request or for the whole run.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "service/fault_plan.h"
#include "service/http_server.h"
#include "service/json.h"

namespace service {

class Catalogue;
class Recorder;
struct ContentRecord;

// Which fault a content request gets. A request whose query names a fault uses that; otherwise
// the run-wide plan applies. "times" is counted per target for request faults and across all
// requests for the run-wide plan.
class FaultSettings {
public:
  void setRunWide(std::optional<FaultPlan> plan);
  std::optional<FaultPlan> runWide() const;
  // The plan for this request, with its "times" budget already taken; nothing when no fault
  // applies. Returns false with `error` when the query's fault keys are malformed.
  // `ranged`: the request carries a Range line (plans marked ranged=1 pass over the others).
  bool planFor(const std::string& target, const std::string& query, std::optional<FaultPlan>& plan,
               std::string& error, bool ranged = false);
  void reset();
  Json json() const;

private:
  mutable std::mutex mutex_;
  std::optional<FaultPlan> runWide_;
  int runWideUsed_ = 0;
  std::map<std::string, int> usedByTarget_;
};

// The bytes of "/bytes/<n>": byte i of every such resource is the same, so a test can check any
// slice of a resumed transfer without keeping a copy.
std::uint8_t patternByte(std::uint64_t index);

class ContentHost {
public:
  static constexpr std::uint64_t kMaxPatternBytes = 256ull << 20;

  ContentHost(Catalogue& catalogue, Recorder& recorder, FaultSettings& faults)
      : catalogue_(catalogue), recorder_(recorder), faults_(faults) {}

  void handle(const HttpRequest& request, HttpExchange& exchange);
  // Serves a file of another host (the download host's purchased songs) with the same ranges,
  // faults and records as content.
  void serveFile(const HttpRequest& request, HttpExchange& exchange, const std::string& filePath,
                 const std::string& contentType);

private:
  struct Resource {
    std::uint64_t size = 0;
    std::string contentType;
    std::string filePath;  // empty for the pattern bytes
    bool pattern = false;
  };
  void serve(const HttpRequest& request, HttpExchange& exchange, ContentRecord& record,
             const std::optional<FaultPlan>& plan, const Resource& resource);

  Catalogue& catalogue_;
  Recorder& recorder_;
  FaultSettings& faults_;
};

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

// Reads a single "bytes=" range against a resource of `size` bytes. Nothing when the header is
// absent, not a single byte range, or malformed (the whole resource is sent); `unsatisfiable` is
// set when the range lies beyond the end.
std::optional<ByteRange> parseRange(const std::string& header, std::uint64_t size, bool& unsatisfiable);

}  // namespace service
