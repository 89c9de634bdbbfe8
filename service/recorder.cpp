/*
 * Keeps three in-memory logs behind one mutex (API requests, crash-log uploads and content
 * transfers) and turns them into JSON arrays in arrival order. API and content records draw their
 * seq from one shared counter, so their seqs interleave and are not restarted by clear(). Upload
 * ids are instead the record's position plus one, so they restart at 1 after clear(). Reports and
 * statistics are API records picked out by path, not separate lists.
 */
#include "service/recorder.h"

#include <ctime>

namespace service {

std::string localTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char buf[32];
  // The 19 characters plus the terminator fit in the 32-byte buffer.
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

bool Recorder::isReportPath(const std::string& path) {
  return path == "/pcplayer/player/jStmCntProc.json" || path == "/pcplayer/player/jStmLog.json" ||
         path == "/pcplayer/player/jFullStmLog.json";
}

bool Recorder::isStatPath(const std::string& path) { return path == "/pcplayer/etc/jStat.json"; }

std::uint64_t Recorder::addApi(ApiRecord record) {
  std::lock_guard lock(mutex_);
  // Taken under the lock, so concurrent adds get distinct, increasing seqs.
  record.seq = nextSeq_++;
  api_.push_back(std::move(record));
  return api_.back().seq;
}

std::uint64_t Recorder::addUpload(UploadRecord record) {
  std::lock_guard lock(mutex_);
  // Holds only because uploads are appended and cleared wholesale: id 3 is always index 2, which
  // upload() relies on.
  record.id = uploads_.size() + 1;
  uploads_.push_back(std::move(record));
  return uploads_.back().id;
}

std::uint64_t Recorder::addContent(ContentRecord record) {
  std::lock_guard lock(mutex_);
  record.seq = nextSeq_++;
  content_.push_back(std::move(record));
  return content_.back().seq;
}

void Recorder::updateContent(std::uint64_t seq, std::uint64_t bytesSent, bool completed) {
  std::lock_guard lock(mutex_);
  // Searches from the newest record; an unknown seq, for example one issued before clear(), is
  // ignored.
  for (auto it = content_.rbegin(); it != content_.rend(); ++it) {
    if (it->seq == seq) {
      it->bytesSent = bytesSent;
      it->completed = completed;
      return;
    }
  }
}

// Called only with the lock already held by its callers; it takes none itself, since the mutex is
// not recursive.
Json Recorder::apiJson(const ApiRecord& r) const {
  Json fields = Json::object();
  for (const auto& [k, v] : r.fields) fields.set(k, v);
  return Json::object({{"seq", r.seq},
                       {"time", r.time},
                       {"path", r.path},
                       {"member", r.member},
                       {"status", r.status},
                       {"code", r.code},
                       {"fields", fields},
                       {"body", r.body}});
}

Json Recorder::requestsJson(const std::string& pathFilter) const {
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  // An empty filter keeps every record; otherwise the path must match exactly.
  for (const auto& r : api_)
    if (pathFilter.empty() || r.path == pathFilter) out.push(apiJson(r));
  return out;
}

Json Recorder::reportsJson() const {
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  for (const auto& r : api_)
    if (isReportPath(r.path)) out.push(apiJson(r));
  return out;
}

Json Recorder::statsJson() const {
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  for (const auto& r : api_)
    if (isStatPath(r.path)) out.push(apiJson(r));
  return out;
}

Json Recorder::uploadsJson() const {
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  for (const auto& u : uploads_) {
    Json fields = Json::object();
    for (const auto& [k, v] : u.fields) fields.set(k, v);
    out.push(Json::object({{"id", u.id},
                           {"time", u.time},
                           {"member", u.member},
                           {"fileName", u.fileName},
                           {"size", u.size},
                           {"storedPath", u.storedPath},
                           {"fields", fields}}));
  }
  return out;
}

Json Recorder::contentJson() const {
  std::lock_guard lock(mutex_);
  Json out = Json::array();
  for (const auto& c : content_) {
    out.push(Json::object({{"seq", c.seq},
                           {"time", c.time},
                           {"method", c.method},
                           {"target", c.target},
                           {"range", c.range},
                           {"status", c.status},
                           {"contentLength", c.contentLength},
                           {"firstByte", c.firstByte},
                           {"bytesSent", c.bytesSent},
                           {"fault", c.fault},
                           {"completed", c.completed}}));
  }
  return out;
}

bool Recorder::upload(std::uint64_t id, UploadRecord& out) const {
  std::lock_guard lock(mutex_);
  // Rejects id 0 and ids past the end; with three uploads, id 3 reads index 2 and id 4 fails.
  if (id == 0 || id > uploads_.size()) return false;
  out = uploads_[id - 1];
  return true;
}

// nextSeq_ is left alone, so records added after a clear continue the old numbering.
void Recorder::clear() {
  std::lock_guard lock(mutex_);
  api_.clear();
  uploads_.clear();
  content_.clear();
}

}  // namespace service
