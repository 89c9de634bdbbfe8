#pragma once
// The download window's work without the window: the paid-download check that fills the list,
// the start, and the 200 ms tick that drives the manager, counts the progress and decides when
// the batch is finished. The window draws what the tick returns.
//
// Used on the window's thread only. The list is the store's download list; the items' state and
// progress are read here while the manager writes them (atomics).
#include <memory>
#include <string>
#include <vector>

#include "download/download_item.h"
#include "download/download_manager.h"
#include "download/download_requests.h"

class DownloadBatch {
public:
  // Requests in all when the member keeps asking again after "service unreachable".
  static constexpr int kMaxCheckRequests = 100;

  explicit DownloadBatch(std::vector<std::shared_ptr<DownloadItem>>& list,
                         DownloadManager& manager = DownloadManager::instance());

  // One paid-download check of the page's request text; on success its rows join the list.
  PaidCheckResult check(const std::string& request);
  // How many checks have been sent; the window offers "재요청" only below kMaxCheckRequests.
  int checkRequests() const { return checkRequests_; }

  // The "다운로드" button: starts the first waiting item that can be started; items whose start
  // fails are marked failed ("StartDownload failure").
  void start();

  struct Tick {
    int total = 0;
    int settled = 0;
    int failed = 0;
    int overall = 0;            // percent of the whole batch
    std::string countText;      // "(settled/total)"
    std::string percentText;    // "overall%"
    int scrollToRow = -1;       // the next item's row, when the list should show it at the top
    bool finishedNow = false;   // this tick finished the batch
    std::string failureMessage; // with finishedNow, when items failed
    bool openFolder = false;    // with finishedNow: open the download folder
    bool closeWindow = false;   // with finishedNow: close the window
  };
  Tick tick();

  // Closing the window: the current download stops (its partial file goes), the list is cleared.
  void close();

  bool downloading() const { return downloading_; }
  bool finished() const { return finished_; }
  const std::vector<std::shared_ptr<DownloadItem>>& items() const { return list_; }

private:
  std::vector<std::shared_ptr<DownloadItem>>& list_;
  DownloadManager& manager_;
  bool downloading_ = false;
  bool finished_ = false;
  int checkRequests_ = 0;
};
