#pragma once
// One update of a program folder from a signed archive: download the archive and its detached
// signature, verify the signature, unpack into a staging folder inside the program folder, put the
// files in place, remove the staging folder. Nothing outside the staging folder is touched before
// the signature and every entry have been checked, and a failure leaves the old files as they
// were. Runs on any thread; no Qt.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/update/update_signature.h"

namespace update {

enum class UpdateOutcome {
  Installed,
  DownloadFailed,  // the archive or its signature did not arrive whole
  BadSignature,    // no trusted key signed these bytes
  UnsafeArchive,   // unreadable, an unsafe entry, too large, or damaged
  InstallFailed,   // the files could not be put in place (the old ones are back)
  NotWritable,     // this user cannot change the program folder
  Cancelled,
};

const char* outcomeName(UpdateOutcome outcome);
// The member's message for an outcome (empty for Installed and Cancelled).
const char* outcomeText(UpdateOutcome outcome);

struct UpdateJobConfig {
  std::string archiveUrl;  // the signature is archiveUrl + ".sig"
  std::string targetDir;   // the folder to update (trailing '/')
  std::vector<TrustedKey> keys;
  std::size_t archiveCap = 512u << 20;  // largest archive accepted
  long downloadTimeoutMs = 10 * 60 * 1000;
};

class UpdateJob {
 public:
  explicit UpdateJob(UpdateJobConfig config) : config_(std::move(config)) {}
  // Progress 0..100 for the dialog; called on the running thread.
  std::function<void(int)> onProgress;
  UpdateOutcome run();
  // Asks a running job to stop before it starts replacing files.
  void cancel() { cancelled_ = true; }
  // Detail of the last failure, for the log.
  const std::string& detail() const { return detail_; }

 private:
  void progress(int value) {
    if (onProgress) onProgress(value);
  }
  UpdateJobConfig config_;
  std::atomic<bool> cancelled_{false};
  std::string detail_;
};

// Downloads, verifies and unpacks an archive into `dir` (made fresh), for the updater's own
// update ("upgrade/"). Same checks as UpdateJob.
UpdateOutcome fetchVerifiedInto(const std::string& url, const std::vector<TrustedKey>& keys,
                                const std::string& dir, std::string& detail, std::size_t cap = 128u << 20);

}  // namespace update
