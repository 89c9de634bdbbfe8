/*
 * Drives one batch of the download window: check appends the checked items to the shared list,
 * start hands the first open item to the manager, and the window calls tick repeatedly. Each tick
 * recounts the progress, starts the next open item once the manager is idle, and marks the batch
 * finished the first time the average reaches 100 while downloading.
 */
#include "download/download_batch.h"

#include <cstdio>

#include "download/download_texts.h"
#include "settings/global.h"
#include "vexil/log.h"

DownloadBatch::DownloadBatch(std::vector<std::shared_ptr<DownloadItem>>& list, DownloadManager& manager)
    : list_(list), manager_(manager) {}

PaidCheckResult DownloadBatch::check(const std::string& request) {
  ++checkRequests_;
  // The new rows are numbered on from the current list size; for example, a list of 3 gives a
  // first number of 4.
  PaidCheckResult r = requestPaidItemCheck(splitDownloadRequest(request), static_cast<int>(list_.size()) + 1);
  // Retry is withdrawn once 100 checks have been sent, whatever the check said.
  r.offerRetry = r.offerRetry && checkRequests_ < kMaxCheckRequests;
  for (auto& item : r.items) list_.push_back(item);
  return r;
}

namespace {
bool open(const DownloadItem& item) {
  const auto s = item.state.load();
  return s == DownloadItem::Waiting || s == DownloadItem::Downloading;
}
}  // namespace

void DownloadBatch::start() {
  // Does nothing after the batch has finished or while the manager holds an item. Items whose
  // start fails are marked failed, and the next one is tried.
  if (finished_ || manager_.currentItem()) return;
  downloading_ = true;
  for (auto& item : list_) {
    if (!open(*item)) continue;
    if (manager_.StartDownload(item) == 0) return;
    item->state = DownloadItem::Failed;
    vexil::log("StartDownload failure");
  }
}

DownloadBatch::Tick DownloadBatch::tick() {
  Tick t;
  long long sum = 0;
  std::shared_ptr<DownloadItem> next;
  for (std::size_t row = 0; row < list_.size(); ++row) {
    const auto& item = list_[row];
    ++t.total;
    if (open(*item)) {
      sum += item->progress;
      if (!next) {
        next = item;
        if (downloading_ && item->progress == 0) t.scrollToRow = static_cast<int>(row);
      }
    } else {
      ++t.settled;
      sum += 100;
      if (item->state == DownloadItem::Failed) ++t.failed;
    }
  }
  // Settled items count as 100. For example, a done item, one at 50 and one waiting at 0 give 150
  // / 3 = 50.
  t.overall = t.total ? static_cast<int>(sum / t.total) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "(%d/%d)", t.settled, t.total);
  t.countText = text;
  std::snprintf(text, sizeof text, "%d%%", t.overall);
  t.percentText = text;

  if (downloading_) {
    // The next item was chosen before: it may have finished meanwhile on the I/O thread.
    if (manager_.currentItem()) manager_.CheckTimeout();
    else if (next && open(*next)) manager_.StartDownload(next);
  }
  // The manager reports 100 only after saving, so this fires once, when every item is settled or
  // saved.
  if (downloading_ && t.overall == 100) {
    downloading_ = false;
    finished_ = true;
    t.finishedNow = true;
    const auto& g = Global::instance();
    if (t.failed > 0) {
      char message[256];
      std::snprintf(message, sizeof message, download_texts::kSomeFailed, t.failed);
      t.failureMessage = message;
    }
    // The folder opens when at least one item did not fail; the window closes only when none
    // failed.
    t.openFolder = t.failed < t.total && g.openFolderAfterDN_;
    t.closeWindow = t.failed == 0 && g.closeWindowAfterDN_;
  }
  return t;
}

// Stopping the manager first means it no longer points at an item when the list is cleared.
void DownloadBatch::close() {
  manager_.StopDownload();
  downloading_ = false;
  list_.clear();
}
