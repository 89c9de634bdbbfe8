// The download window's tick: the counts, the overall percentage and the end of a batch, on
// lists whose items are already settled (no transfer runs).
#include <gtest/gtest.h>

#include "download/download_batch.h"
#include "settings/global.h"

namespace {

// Builds settled items from (state, progress) pairs and numbers them 1, 2, 3… in list order, so
// the batch sees them as already checked without any service.
std::vector<std::shared_ptr<DownloadItem>> items(std::initializer_list<std::pair<int, int>> stateAndProgress) {
  std::vector<std::shared_ptr<DownloadItem>> out;
  int n = 0;
  for (auto [state, progress] : stateAndProgress) {
    auto item = std::make_shared<DownloadItem>();
    item->number = ++n;
    item->state = state;
    item->progress = progress;
    out.push_back(item);
  }
  return out;
}

// Saves the two global after-download switches when built and puts them back when destroyed, so a
// test that sets them leaves the shared Global instance as it found it.
struct SettingsGuard {
  bool open = Global::instance().openFolderAfterDN_, close = Global::instance().closeWindowAfterDN_;
  ~SettingsGuard() {
    Global::instance().openFolderAfterDN_ = open;
    Global::instance().closeWindowAfterDN_ = close;
  }
};

}  // namespace

TEST(DownloadBatchTick, CountsAndPercentages) {
  // The expected texts fit a count of the settled items and an average of progress, with settled
  // items taken as 100 and the result rounded down: (100+100+99)/3 is 99.67, shown as 99%, and
  // (0+100+100+50)/4 is 62.5, shown as 62%. An empty list gives (0/0) and 0%.
  struct Case {
    std::vector<std::shared_ptr<DownloadItem>> list;
    const char* count;
    const char* percent;
  } cases[] = {
      {items({{30, 100}, {30, 100}, {20, 99}}), "(2/3)", "99%"},
      {items({{10, 0}, {90, 0}, {91, 0}, {20, 50}}), "(2/4)", "62%"},
      {items({}), "(0/0)", "0%"},
  };
  DownloadManager manager;
  for (auto& c : cases) {
    // Each case gets a fresh batch over its own list, while one manager serves them all because
    // nothing is transferred.
    DownloadBatch batch(c.list, manager);
    const auto t = batch.tick();
    EXPECT_EQ(t.countText, c.count);
    EXPECT_EQ(t.percentText, c.percent);
    EXPECT_FALSE(t.finishedNow) << "not started: never finishes";
  }
}

TEST(DownloadBatchTick, OnlyNotPurchasableItemsFinishAtTheFirstTickAndClose) {
  SettingsGuard guard;
  Global::instance().closeWindowAfterDN_ = true;
  Global::instance().openFolderAfterDN_ = true;
  auto list = items({{91, 0}, {91, 0}});
  DownloadManager manager;
  DownloadBatch batch(list, manager);
  batch.start();
  EXPECT_TRUE(batch.downloading());
  const auto t = batch.tick();
  // No item needs a transfer, so the very first tick after start ends the batch.
  EXPECT_TRUE(t.finishedNow);
  EXPECT_EQ(t.percentText, "100%");
  EXPECT_TRUE(t.failureMessage.empty());
  EXPECT_TRUE(t.closeWindow);
  EXPECT_TRUE(t.openFolder);
  EXPECT_TRUE(batch.finished());
  // finishedNow holds on one tick only, so the close and open-folder actions fire once even though
  // tick keeps being called.
  EXPECT_FALSE(batch.tick().finishedNow) << "finishes once";
}

TEST(DownloadBatchTick, AFailedItemShowsTheMessageOpensTheFolderAndKeepsTheWindow) {
  SettingsGuard guard;
  Global::instance().closeWindowAfterDN_ = true;
  Global::instance().openFolderAfterDN_ = true;
  auto list = items({{30, 100}, {90, 40}, {30, 100}});
  DownloadManager manager;
  DownloadBatch batch(list, manager);
  batch.start();
  const auto t = batch.tick();
  ASSERT_TRUE(t.finishedNow);
  EXPECT_EQ(t.failed, 1);
  EXPECT_EQ(t.failureMessage, "다운로드 시 일시적 오류가 발생하였습니다.(1곡)\n재 다운로드 부탁드립니다.");
  EXPECT_TRUE(t.openFolder);
  // One failed item leaves closeWindow false even with the close setting on. openFolder stays true
  // because two songs did land.
  EXPECT_FALSE(t.closeWindow);

  // Everything failed: nothing to show in the folder.
  auto failed = items({{90, 0}});
  // A second batch can reuse the same manager after the first has finished.
  DownloadBatch all(failed, manager);
  all.start();
  const auto t2 = all.tick();
  EXPECT_TRUE(t2.finishedNow);
  EXPECT_FALSE(t2.openFolder);
}
