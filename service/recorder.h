#pragma once
// What the service received, kept in arrival order for the inspection API: every API request,
// the play reports and start statistics among them, the crash-log uploads and the content
// transfers (with the bytes actually sent, so tests can check resumes and faults).
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "service/json.h"

namespace service {

struct ApiRecord {
  std::uint64_t seq = 0;
  std::string time;  // local time "YYYY-MM-DD hh:mm:ss"
  std::string path;
  std::string body;  // as received
  std::vector<std::pair<std::string, std::string>> fields;  // decoded (UTF-8)
  std::string member;  // Uno of the valid session key, empty for a guest
  int status = 200;
  std::string code;  // the answer's result code, if any
};

struct UploadRecord {
  std::uint64_t id = 0;
  std::string time;
  std::string member;
  std::string fileName;
  std::string storedPath;
  std::uint64_t size = 0;
  std::vector<std::pair<std::string, std::string>> fields;  // the non-file parts
};

struct ContentRecord {
  std::uint64_t seq = 0;
  std::string time;
  std::string method;
  std::string target;
  std::string range;  // the Range header, empty when none
  int status = 0;
  std::uint64_t contentLength = 0;  // announced
  std::uint64_t firstByte = 0;      // offset of the first body byte in the resource
  std::uint64_t bytesSent = 0;      // body bytes actually written
  std::string fault;                // the plan applied, "" for none
  bool completed = false;           // every announced byte was written
};

class Recorder {
public:
  std::uint64_t addApi(ApiRecord record);
  std::uint64_t addUpload(UploadRecord record);
  std::uint64_t addContent(ContentRecord record);
  void updateContent(std::uint64_t seq, std::uint64_t bytesSent, bool completed);

  // Reports are the play reports (stream count, play log, full-play log); statistics the
  // start statistics. Both are API records selected by path.
  Json requestsJson(const std::string& pathFilter = {}) const;
  Json reportsJson() const;
  Json statsJson() const;
  Json uploadsJson() const;
  Json contentJson() const;
  bool upload(std::uint64_t id, UploadRecord& out) const;

  void clear();

  static bool isReportPath(const std::string& path);
  static bool isStatPath(const std::string& path);

private:
  Json apiJson(const ApiRecord& r) const;

  mutable std::mutex mutex_;
  std::uint64_t nextSeq_ = 1;
  std::vector<ApiRecord> api_;
  std::vector<UploadRecord> uploads_;
  std::vector<ContentRecord> content_;
};

std::string localTimeText();

}  // namespace service
