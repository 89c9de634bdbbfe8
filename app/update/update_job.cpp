/*
 * Runs one signed update from start to finish. run checks that the program folder is writable,
 * downloads the archive and its signature into memory, makes a staging folder inside the program
 * folder, verifies and unpacks there, installs the unpacked files, and removes the staging folder
 * whatever the result. fetchVerifiedInto does the same download and verification but installs into
 * a freshly made folder, staging beside it. download and verifyAndUnpack report success as
 * UpdateOutcome::Installed, which the callers use as a "keep going" value. The cancel flag is read
 * only between steps, never once installFiles has started.
 */
#include "app/update/update_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/update/update_archive.h"
#include "app/update/update_install.h"
#include "app/update/update_texts.h"
#include "net/http_client.h"
#include "vexil/log.h"

namespace update {

namespace {

constexpr std::size_t kSignatureCap = 4096;

// Creates the file with O_EXCL, so an existing file or link at that path fails the write instead
// of being overwritten, and mode 0600 keeps it private; partial writes are resumed until every
// byte is written.
bool writeNewFile(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  ::close(fd);
  return ok;
}

// The archive and its signature, both whole (a short or cut transfer fails here).
UpdateOutcome download(const std::string& url, std::size_t cap, long timeoutMs, std::string& archive,
                       std::string& signature, std::string& detail) {
  // The archive is bounded by the caller's size cap and total time. The signature is capped at
  // 4096 bytes, well above the 64 a valid one has, since verifySignature refuses any other length.
  net::AnswerLimits limits;
  limits.bodyCap = cap;
  limits.totalTimeoutMs = timeoutMs;
  int status = httpGet(url, archive, limits);
  if (status != 200) {
    detail = "archive status " + std::to_string(status) + " " + net::lastRequestError();
    return UpdateOutcome::DownloadFailed;
  }
  net::AnswerLimits sigLimits;
  sigLimits.bodyCap = kSignatureCap;
  status = httpGet(url + ".sig", signature, sigLimits);
  if (status != 200) {
    detail = "signature status " + std::to_string(status) + " " + net::lastRequestError();
    return UpdateOutcome::DownloadFailed;
  }
  // Installed here only means both bodies arrived with status 200.
  return UpdateOutcome::Installed;
}

UpdateOutcome verifyAndUnpack(const std::string& archive, const std::string& signature,
                              const std::vector<TrustedKey>& keys, const std::string& staging,
                              std::vector<std::string>& files, std::string& detail) {
  std::string signer;
  // The signature is checked over the bytes in memory before anything is written to disk, so an
  // unsigned archive never reaches the unpacker.
  if (!verifySignature(archive, signature, keys, &signer)) {
    detail = "the signature does not verify against a trusted key";
    return UpdateOutcome::BadSignature;
  }
  vexil::log("zemyomusicupgrade archive signed by the %s key", signer.c_str());
  const std::string zipPath = staging + "/temp.zip";
  if (!writeNewFile(zipPath, archive)) {
    detail = "cannot write " + zipPath;
    return UpdateOutcome::InstallFailed;
  }
  const std::string unpacked = staging + "/temp";
  // mkdir fails on an existing path, so the unpack folder is always new and empty, as
  // extractArchive expects.
  if (::mkdir(unpacked.c_str(), 0700) != 0) {
    detail = "cannot make " + unpacked;
    return UpdateOutcome::InstallFailed;
  }
  const ArchiveResult r = extractArchive(zipPath, unpacked);
  ::unlink(zipPath.c_str());
  if (!r.ok()) {
    detail = std::string(archiveStatusName(r.status)) + (r.entry.empty() ? "" : ": " + r.entry);
    // Only a staging write failure counts as an install failure; every other archive status
    // (cannot open, unsafe, too large, damaged) is reported as an unsafe archive and shown with
    // the archive-refused message.
    return r.status == ArchiveStatus::CannotWrite ? UpdateOutcome::InstallFailed
                                                  : UpdateOutcome::UnsafeArchive;
  }
  // An archive with no files is refused here; installFiles would otherwise report success without
  // changing anything.
  if (r.files.empty()) {
    detail = "the archive holds no file";
    return UpdateOutcome::UnsafeArchive;
  }
  files = r.files;
  return UpdateOutcome::Installed;
}

}  // namespace

const char* outcomeName(UpdateOutcome outcome) {
  switch (outcome) {
    case UpdateOutcome::Installed:
      return "installed";
    case UpdateOutcome::DownloadFailed:
      return "download failed";
    case UpdateOutcome::BadSignature:
      return "bad signature";
    case UpdateOutcome::UnsafeArchive:
      return "unsafe archive";
    case UpdateOutcome::InstallFailed:
      return "install failed";
    case UpdateOutcome::NotWritable:
      return "program folder not writable";
    case UpdateOutcome::Cancelled:
      return "cancelled";
  }
  return "?";
}

// BadSignature and UnsafeArchive share one message for the member; the log tells them apart
// through outcomeName.
const char* outcomeText(UpdateOutcome outcome) {
  switch (outcome) {
    case UpdateOutcome::DownloadFailed:
      return texts::kDownloadError;
    case UpdateOutcome::BadSignature:
    case UpdateOutcome::UnsafeArchive:
      return texts::kArchiveRefused;
    case UpdateOutcome::InstallFailed:
      return texts::kInstallFailed;
    case UpdateOutcome::NotWritable:
      return texts::kFolderNotWritable;
    case UpdateOutcome::Installed:
    case UpdateOutcome::Cancelled:
      return "";
  }
  return "";
}

UpdateOutcome UpdateJob::run() {
  // Checked first, so a package install fails before any download.
  if (!programFolderWritable(config_.targetDir)) {
    detail_ = config_.targetDir + " is not writable by this user";
    return UpdateOutcome::NotWritable;
  }
  vexil::log("zemyomusicupgrade download started");
  progress(1);
  std::string archive, signature;
  UpdateOutcome outcome = download(config_.archiveUrl, config_.archiveCap, config_.downloadTimeoutMs, archive,
                                   signature, detail_);
  if (outcome != UpdateOutcome::Installed) return outcome;
  vexil::log("zemyomusicupgrade download complete");
  if (cancelled_) return UpdateOutcome::Cancelled;

  vexil::log("zemyomusicupgrade DownloadAndUpdate started");
  progress(5);
  const std::string staging = makeStagingFolder(config_.targetDir, ".zemyo-update-");
  if (staging.empty()) {
    detail_ = "cannot make a staging folder in " + config_.targetDir;
    return UpdateOutcome::InstallFailed;
  }
  std::vector<std::string> files;
  outcome = verifyAndUnpack(archive, signature, config_.keys, staging, files, detail_);
  // The archive, up to archiveCap bytes, is released before installing because it now sits
  // unpacked on disk.
  archive.clear();
  archive.shrink_to_fit();
  // The last point where cancel is honoured: once installFiles starts, it runs to its end.
  if (outcome == UpdateOutcome::Installed && cancelled_) outcome = UpdateOutcome::Cancelled;
  if (outcome == UpdateOutcome::Installed) {
    vexil::log("zemyomusicupgrade DownloadAndUpdate temp decompressed");
    progress(50);
    const InstallResult installed = installFiles(staging + "/temp", files, config_.targetDir);
    if (installed.ok) {
      vexil::log("zemyomusicupgrade DownloadAndUpdate temp copied");
    } else {
      detail_ = installed.error;
      outcome = UpdateOutcome::InstallFailed;
    }
  }
  if (outcome != UpdateOutcome::Installed) vexil::log("zemyomusicupgrade DownloadAndUpdate stopped");
  progress(90);
  // The staging folder is removed on every path past its creation, including cancel and failure,
  // while 100 is reported only on success.
  removeTree(staging);
  vexil::log("zemyomusicupgrade DownloadAndUpdate temp removed");
  if (outcome == UpdateOutcome::Installed) progress(100);
  return outcome;
}

UpdateOutcome fetchVerifiedInto(const std::string& url, const std::vector<TrustedKey>& keys,
                                const std::string& dir, std::string& detail, std::size_t cap) {
  std::string archive, signature;
  // The timeout is six times the HTTP client's usual one.
  UpdateOutcome outcome = download(url, cap, net::kGetTimeoutMs * 6, archive, signature, detail);
  if (outcome != UpdateOutcome::Installed) return outcome;
  // Any earlier content of dir is deleted and the folder is remade empty with mode 0700 before
  // verification; on any later failure, dir is deleted again.
  removeTree(dir);
  if (::mkdir(dir.c_str(), 0700) != 0) {
    detail = "cannot make " + dir;
    return UpdateOutcome::InstallFailed;
  }
  // Unpacked in a staging folder beside `dir`, then moved in whole: a refused archive leaves
  // nothing in `dir`.
  std::string parent = dir;
  while (!parent.empty() && parent.back() == '/') parent.pop_back();
  // Example: "/opt/z/upgrade/" loses its trailing slash and is cut after the last '/', giving
  // "/opt/z/", so the staging folder is a sibling of dir.
  parent = parent.substr(0, parent.rfind('/') + 1);
  const std::string staging = makeStagingFolder(parent, ".zemyo-update-");
  if (staging.empty()) {
    detail = "cannot make a staging folder in " + parent;
    return UpdateOutcome::InstallFailed;
  }
  std::vector<std::string> files;
  outcome = verifyAndUnpack(archive, signature, keys, staging, files, detail);
  if (outcome == UpdateOutcome::Installed) {
    // dir is fresh, so no target has an old file and undo only ever deletes copies.
    const InstallResult installed = installFiles(staging + "/temp", files, dir);
    if (!installed.ok) {
      detail = installed.error;
      outcome = UpdateOutcome::InstallFailed;
    }
  }
  removeTree(staging);
  if (outcome != UpdateOutcome::Installed) removeTree(dir);
  return outcome;
}

}  // namespace update
