/*
 * Answers content requests over plain HTTP and decides which injected fault each request gets.
 * handle maps a path to a resource: pattern bytes, a catalogue song file made on demand, or a test
 * video. serveFile does the same for a file its caller names. Both pass to serve, which applies
 * stall or status faults, answers a single byte range, writes raw headers and streams the body in
 * chunks of up to 16384 bytes, cutting it where the plan says. FaultSettings holds the shared
 * fault budgets under one mutex, and the recorder logs every answer, updating streamed ones with
 * the bytes actually sent.
 */
#include "service/content_host.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

#include "service/catalogue.h"
#include "service/recorder.h"
#include "service/test_videos.h"

namespace service {

// Replacing the run-wide plan restarts its "times" count, so the new plan gets its full budget;
// per-target counts are untouched.
void FaultSettings::setRunWide(std::optional<FaultPlan> plan) {
  std::lock_guard lock(mutex_);
  runWide_ = std::move(plan);
  runWideUsed_ = 0;
}

std::optional<FaultPlan> FaultSettings::runWide() const {
  std::lock_guard lock(mutex_);
  return runWide_;
}

// plan is cleared first, so a true return with no fault leaves it empty. A query naming any fault
// wins over the run-wide plan, which applies only when the query names none. With times=1, the
// first request to a target takes the plan and raises its count to 1, and the second gets nothing.
// A ranged-only plan passes over unranged requests without spending budget.
bool FaultSettings::planFor(const std::string& target, const std::string& query, std::optional<FaultPlan>& plan,
                            std::string& error, bool ranged) {
  plan.reset();
  auto fromQuery = FaultPlan::parse(query, error);
  if (!fromQuery) return false;
  std::lock_guard lock(mutex_);
  if (fromQuery->any()) {
    if (fromQuery->rangedOnly && !ranged) return true;
    int& used = usedByTarget_[target];
    if (fromQuery->times && used >= *fromQuery->times) return true;
    ++used;
    plan = *fromQuery;
    return true;
  }
  if (runWide_ && runWide_->any()) {
    if (runWide_->rangedOnly && !ranged) return true;
    if (runWide_->times && runWideUsed_ >= *runWide_->times) return true;
    ++runWideUsed_;
    plan = *runWide_;
  }
  return true;
}

// Clears the run-wide plan and every count.
void FaultSettings::reset() {
  std::lock_guard lock(mutex_);
  runWide_.reset();
  runWideUsed_ = 0;
  usedByTarget_.clear();
}

// runWide is an empty string when no run-wide plan is set.
Json FaultSettings::json() const {
  std::lock_guard lock(mutex_);
  return Json::object({{"runWide", runWide_ ? runWide_->describe() : std::string()},
                       {"runWideUsed", runWideUsed_}});
}

// Depends only on the absolute index, so any slice can be recomputed. The shifted terms change the
// sequence for each 256-byte block: byte 0 is 0, byte 1 is 131, and byte 256 is 7 rather than 0.
std::uint8_t patternByte(std::uint64_t index) {
  return static_cast<std::uint8_t>((index * 131u + (index >> 8) * 7u + (index >> 16)) & 0xFF);
}

// With size 1000: "bytes=-200" gives 800-999, "bytes=-5000" gives 0-999, "bytes=500-" gives
// 500-999 and "bytes=0-99999" is clamped to 0-999. "bytes=1000-" and "bytes=-0" are unsatisfiable.
// "bytes=9-3", a list with a comma, or any header not starting with "bytes=" give nothing, so the
// whole resource is sent.
std::optional<ByteRange> parseRange(const std::string& header, std::uint64_t size, bool& unsatisfiable) {
  unsatisfiable = false;
  const std::string prefix = "bytes=";
  if (header.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::string spec = header.substr(prefix.size());
  spec.erase(std::remove(spec.begin(), spec.end(), ' '), spec.end());
  if (spec.find(',') != std::string::npos) return std::nullopt;
  auto dash = spec.find('-');
  if (dash == std::string::npos) return std::nullopt;
  auto number = [](const std::string& text, std::uint64_t& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
  };
  std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
  ByteRange range;
  if (a.empty()) {  // suffix: the last N bytes
    std::uint64_t n = 0;
    if (!number(b, n)) return std::nullopt;
    if (n == 0 || size == 0) {
      unsatisfiable = true;
      return std::nullopt;
    }
    n = std::min(n, size);
    return ByteRange{size - n, size - 1};
  }
  if (!number(a, range.first)) return std::nullopt;
  if (b.empty()) {
    range.last = size ? size - 1 : 0;
  } else {
    if (!number(b, range.last) || range.last < range.first) return std::nullopt;
    range.last = std::min(range.last, size ? size - 1 : 0);
  }
  if (range.first >= size) {
    unsatisfiable = true;
    return std::nullopt;
  }
  return range;
}

namespace {

std::string statusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

void ContentHost::handle(const HttpRequest& request, HttpExchange& exchange) {
  ContentRecord record;
  record.time = localTimeText();
  record.method = request.method;
  record.target = request.target;
  record.range = request.header("range");

  // Used for every short text answer. It records the answer as completed, with the text's size as
  // both length and bytes sent, and then sends it.
  auto finish = [&](int status, const std::string& text) {
    record.status = status;
    record.contentLength = text.size();
    record.bytesSent = text.size();
    record.completed = true;
    recorder_.addContent(record);
    HttpResponse r = HttpResponse::text(status, text);
    exchange.send(r);
  };

  // The method is checked before fault planning, so a rejected method spends no fault budget.
  if (request.method != "GET" && request.method != "HEAD") return finish(405, "only GET and HEAD\n");

  std::optional<FaultPlan> plan;
  std::string faultError;
  // ranged is whether a Range header is present, which lets ranged=1 plans act only on resumed
  // requests. The fault is described in the record even if the answer later turns into a 404.
  if (!faults_.planFor(request.target, request.query, plan, faultError, !request.header("range").empty())) return finish(400, faultError + "\n");
  if (plan) record.fault = plan->describe();

  // Resolve the resource: its size, type and a reader for any slice of it.
  std::uint64_t size = 0;
  std::string contentType = "application/octet-stream";
  std::string filePath;
  bool pattern = false;
  const std::string songsPrefix = "/songs/", bytesPrefix = "/bytes/", videosPrefix = "/videos/";
  // "/bytes/100" gives 100 pattern bytes; the number must be the whole remainder and at most
  // kMaxPatternBytes.
  if (request.path.compare(0, bytesPrefix.size(), bytesPrefix) == 0) {
    std::string n = request.path.substr(bytesPrefix.size());
    auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), size);
    if (ec != std::errc() || end != n.data() + n.size() || size > kMaxPatternBytes)
      return finish(404, "no such byte resource\n");
    pattern = true;
  } else if (request.path.compare(0, songsPrefix.size(), songsPrefix) == 0) {
    // The name splits at its first underscore, so "/songs/s1_320.mp3" means song "s1" in the
    // "320.mp3" form, and an id containing '_' cannot be reached. songFile may encode the song
    // now, so this request waits for it.
    std::string name = request.path.substr(songsPrefix.size());
    auto underscore = name.find('_');
    const Song* song = underscore == std::string::npos ? nullptr : catalogue_.song(name.substr(0, underscore));
    AudioFormat format{};
    if (!song || !Catalogue::parseFormatSuffix(name.substr(underscore + 1), format))
      return finish(404, "no such song\n");
    std::string error;
    filePath = catalogue_.songFile(*song, format, error);
    if (filePath.empty()) return finish(500, "cannot make the song: " + error + "\n");
    std::error_code ec;
    size = std::filesystem::file_size(filePath, ec);
    if (ec) return finish(500, "cannot read the song\n");
    contentType = format == AudioFormat::Flac ? "audio/flac" : "audio/mpeg";
  } else if (request.path.compare(0, videosPrefix.size(), videosPrefix) == 0) {
    std::string name = request.path.substr(videosPrefix.size());
    // The name must match a known recipe before any file is made; the minimum length of 5 requires
    // at least one character before ".mp4".
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".mp4") != 0 || !testVideoRecipe(name.substr(0, name.size() - 4)))
      return finish(404, "no such video\n");
    std::string error;
    filePath = testVideoFile(catalogue_.folder(), name.substr(0, name.size() - 4), error);
    if (filePath.empty()) return finish(500, "cannot make the video: " + error + "\n");
    std::error_code ec;
    size = std::filesystem::file_size(filePath, ec);
    if (ec) return finish(500, "cannot read the video\n");
    contentType = "video/mp4";
  } else {
    return finish(404, "not found\n");
  }
  serve(request, exchange, record, plan, {size, contentType, filePath, pattern});
}

void ContentHost::serveFile(const HttpRequest& request, HttpExchange& exchange, const std::string& filePath,
                            const std::string& contentType) {
  ContentRecord record;
  record.time = localTimeText();
  record.method = request.method;
  record.target = request.target;
  record.range = request.header("range");
  std::optional<FaultPlan> plan;
  std::string faultError;
  std::error_code ec;
  const std::uint64_t size = std::filesystem::file_size(filePath, ec);
  int status = 0;
  std::string text;
  // A malformed fault query is reported before a file that cannot be read.
  if (!faults_.planFor(request.target, request.query, plan, faultError, !request.header("range").empty())) status = 400, text = faultError + "\n";
  else if (ec) status = 500, text = "cannot read the file\n";
  if (status) {
    record.status = status;
    record.completed = true;
    recorder_.addContent(record);
    exchange.send(HttpResponse::text(status, text));
    return;
  }
  if (plan) record.fault = plan->describe();
  serve(request, exchange, record, plan, {size, contentType, filePath, false});
}

void ContentHost::serve(const HttpRequest& request, HttpExchange& exchange, ContentRecord& record,
                        const std::optional<FaultPlan>& plan, const Resource& resource) {
  const std::uint64_t size = resource.size;
  const std::string& contentType = resource.contentType;
  const std::string& filePath = resource.filePath;
  const bool pattern = resource.pattern;
  // A stall without stallAt happens before any header. If the pause returns false, nothing further
  // is sent or recorded.
  if (plan && plan->stallSeconds > 0 && !plan->stallAt) {
    if (!exchange.pause(plan->stallSeconds)) return;
  }
  // A status fault replaces the whole answer with that status and its reason text, then closes the
  // connection.
  if (plan && plan->status) {
    record.status = *plan->status;
    recorder_.addContent(record);
    HttpResponse r = HttpResponse::text(*plan->status, statusText(*plan->status) + "\n");
    r.headers.emplace_back("Connection", "close");
    exchange.send(r);
    exchange.closeGracefully();
    return;
  }

  bool unsatisfiable = false;
  auto range = parseRange(request.header("range"), size, unsatisfiable);
  if (unsatisfiable) {
    record.status = 416;
    recorder_.addContent(record);
    HttpResponse r = HttpResponse::text(416, "range not satisfiable\n");
    r.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    exchange.send(r);
    return;
  }
  // With size 1000 and range 200-499, first is 200, length is 300 and the status is 206.
  const std::uint64_t first = range ? range->first : 0;
  const std::uint64_t length = range ? range->last - range->first + 1 : size;
  record.status = range ? 206 : 200;
  record.firstByte = first;
  record.contentLength = length;
  // seq names this record, so the later updates of bytes sent reach it.
  const std::uint64_t seq = recorder_.addContent(record);

  // The headers are written raw so the body can be streamed and cut. Content-Length always
  // announces the full length, which is how a dropped or short answer shows itself to the client.
  std::string head = "HTTP/1.1 " + std::to_string(record.status) + " " + statusText(record.status) + "\r\n";
  head += "Server: zemyo-service\r\n";
  head += "Content-Type: " + contentType + "\r\n";
  head += "Content-Length: " + std::to_string(length) + "\r\n";
  head += "Accept-Ranges: bytes\r\n";
  if (range)
    head += "Content-Range: bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) + "/" +
            std::to_string(size) + "\r\n";
  head += "Connection: close\r\n\r\n";
  if (!exchange.writeRaw(head)) return;
  // HEAD gets the headers only, recorded as 0 bytes sent and completed.
  if (request.method == "HEAD") {
    recorder_.updateContent(seq, 0, true);
    exchange.closeGracefully();
    return;
  }

  // How many body bytes go out before the fault acts.
  std::uint64_t limit = length;
  // The smaller cut wins: with length 300 and drop=100, only 100 bytes go out.
  if (plan && plan->dropAfter) limit = std::min(limit, *plan->dropAfter);
  if (plan && plan->shortAfter) limit = std::min(limit, *plan->shortAfter);
  std::optional<std::uint64_t> stallAt;
  // The stall point is clamped to limit, so a stall set past a cut still happens, at the cut.
  if (plan && plan->stallSeconds > 0 && plan->stallAt) stallAt = std::min(*plan->stallAt, limit);

  std::ifstream file;
  if (!pattern) {
    file.open(filePath, std::ios::binary);
    // Pattern bytes are computed from the absolute offset first + sent + i instead, so a ranged
    // read of "/bytes/" matches the same bytes of a full read.
    file.seekg(static_cast<std::streamoff>(first));
  }
  std::string chunk;
  std::uint64_t sent = 0;
  bool stalled = false;
  while (sent < limit) {
    // The stall fires once at its exact offset. The record is updated first, so it shows the
    // partial count during the pause.
    if (stallAt && !stalled && sent == *stallAt) {
      stalled = true;
      recorder_.updateContent(seq, sent, false);
      if (!exchange.pause(plan->stallSeconds)) return;
    }
    // Chunks are shortened to land exactly on the stall point: with stallAt 20000, 16384 bytes go
    // out, then 3616, then the pause.
    std::uint64_t want = std::min<std::uint64_t>(16384, limit - sent);
    if (stallAt && !stalled) want = std::min(want, *stallAt - sent);
    chunk.resize(want);
    if (pattern) {
      for (std::uint64_t i = 0; i < want; ++i) chunk[i] = static_cast<char>(patternByte(first + sent + i));
    } else {
      file.read(chunk.data(), static_cast<std::streamsize>(want));
      // A short read from the file ends the loop, and the record then shows fewer bytes than
      // announced.
      if (static_cast<std::uint64_t>(file.gcount()) != want) break;
    }
    if (!exchange.writeRaw(chunk)) break;
    sent += want;
  }
  // When the stall point equals limit, the loop exits before checking it, so the pause happens
  // here, but only when a cut below the full length follows.
  if (stallAt && !stalled && sent == *stallAt && sent == limit && limit < length) {
    // The stall point is where a drop or short answer ends: stall first, then act.
    if (!exchange.pause(plan->stallSeconds)) return;
  }
  recorder_.updateContent(seq, sent, sent == length);
  // A drop that left bytes unsent resets the connection. A short answer closes gracefully after
  // fewer bytes than Content-Length announced.
  if (plan && plan->dropAfter && sent < length)
    exchange.closeAbruptly();
  else
    exchange.closeGracefully();
}

}  // namespace service
