#pragma once
// The two service requests of the downloads: which of the page's songs the member may download
// (the paid-download check) and where one song's file is (the file information). Both block the
// calling thread like every service request.
#include <memory>
#include <string>
#include <vector>

#include "download/download_item.h"
#include "download/file_naming.h"

// The page's request text "id^bitrate;id^bitrate;..." as the two "^"-joined lists the check
// sends. Empty entries are skipped.
struct DownloadRequestLists {
  std::string songIds;
  std::string bitRates;
};
DownloadRequestLists splitDownloadRequest(const std::string& request);

struct PaidCheckResult {
  int status = 0;         // HTTP status, 520 when the service could not be reached
  std::string retCode;    // "Result" → "RetCode" of a parsed answer
  bool ok = false;        // status 200, parsed, RetCode "0"
  // The member-facing message when the check failed; empty on success.
  std::string message;
  bool offerRetry = false;  // 520: the message offers "재요청"
  std::vector<std::shared_ptr<DownloadItem>> items;  // numbered from `firstNumber`
};
PaidCheckResult requestPaidItemCheck(const DownloadRequestLists& lists, int firstNumber = 1);

struct FileInformationResult {
  int status = 0;
  bool ok = false;  // 200, parsed, RESULT_CD "DP000" and a song row
  FileInformation info;
};
FileInformationResult requestFileInformation(const DownloadItem& item);
