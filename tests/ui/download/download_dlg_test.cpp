// The download window: its list after the check, the download of purchased songs with the
// finished state of the buttons, and the end of a batch with a failure.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "support/in_process_service.h"
#include "ui/qt_test_app.h"
#include "ui/download/download_dlg.h"

using namespace testsupport;

namespace {

// Creates the Qt application once, before any test in this program runs.
class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override { qtApp(); }
};
// Registration happens during static initialisation, and gtest owns the environment from then on.
const auto* gQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

class DownloadDialogTest : public ::testing::Test {
protected:
  // Global is shared by the whole process, so the download folder and both after-download options
  // are saved here and restored in TearDown.
  void SetUp() override {
    env.reset();
    flowtest::signInForRequests("demo");
    auto& g = Global::instance();
    savedFolder = g.downloadFolder_;
    savedClose = g.closeWindowAfterDN_;
    savedOpen = g.openFolderAfterDN_;
    g.downloadFolder_ = dir.path() + "/songs";
    // Records each message and answers "retry" only while fewer than three have come. The first
    // and second messages (sizes 1 and 2) retry; the third (size 3) gives up.
    hooks.showMessage = [this](const std::string& text, bool retry) {
      messages.push_back(text);
      return retry && messages.size() < 3;
    };
    hooks.openFolder = [this](const std::string& folder) { opened.push_back(folder); };
  }
  void TearDown() override {
    auto& g = Global::instance();
    g.downloadFolder_ = savedFolder;
    g.closeWindowAfterDN_ = savedClose;
    g.openFolderAfterDN_ = savedOpen;
    // Clears the fault plan so it cannot carry over into a later test.
    env.service().faults().setRunWide(std::nullopt);
    flowtest::signOutOfRequests();
  }

  InProcessService& env = InProcessService::shared();
  TempDir dir;
  std::string savedFolder;
  bool savedClose = false, savedOpen = false;
  DownloadDialogHooks hooks;
  std::vector<std::string> messages, opened;
  std::vector<std::shared_ptr<DownloadItem>> items;
};

}  // namespace

TEST_F(DownloadDialogTest, PurchasedSongsDownloadAndTheButtonBecomesClose) {
  Global::instance().closeWindowAfterDN_ = false;
  Global::instance().openFolderAfterDN_ = true;
  DownloadManager manager;
  // Three songs are requested at quality 320. The service reports the third one as not
  // purchasable.
  CDownloadDlg dialog("30000007^320;30000014^320;30000010^320", items, hooks, manager);
  dialog.show();
  // The list is filled only after the check against the service, hence the wait.
  QTRY_COMPARE_WITH_TIMEOUT(items.size(), std::size_t{3}, 10000);
  EXPECT_EQ(items[2]->state, DownloadItem::NotPurchasable);
  EXPECT_EQ(dialog.downloadButton()->text(), QString::fromUtf8("다운로드"));
  QTest::mouseClick(dialog.downloadButton(), Qt::LeftButton);
  // The button stays disabled while the download runs.
  EXPECT_FALSE(dialog.downloadButton()->isEnabled());
  QTRY_COMPARE_WITH_TIMEOUT(dialog.downloadButton()->text(), QString::fromUtf8("닫기"), 60000);
  EXPECT_TRUE(dialog.downloadButton()->isEnabled());
  EXPECT_TRUE(dialog.cancelButton()->isHidden());
  EXPECT_EQ(dialog.percentText(), "100%");
  EXPECT_EQ(dialog.countText(), "(3/3)");
  EXPECT_TRUE(messages.empty());
  // The folder is opened once, because opening it after the download is on.
  EXPECT_EQ(opened, std::vector<std::string>{dir.path() + "/songs"});
  // Each song is saved under its title, and its bytes must match what the service sent.
  EXPECT_EQ(readFile(dir.path() + "/songs/" + env.title("30000007") + ".mp3"), env.songBytes("30000007"));
  EXPECT_TRUE(dialog.isVisible()) << "closing after the download is off";
  // "닫기" closes the window and empties the list.
  QTest::mouseClick(dialog.downloadButton(), Qt::LeftButton);
  // Pressing "닫기" hides the window and empties the shared list.
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(items.empty());
}

TEST_F(DownloadDialogTest, AFailedSongIsToldAndTheWindowStays) {
  Global::instance().closeWindowAfterDN_ = true;
  Global::instance().openFolderAfterDN_ = false;
  std::string error;
  // The service fails one request with status 404.
  env.service().faults().setRunWide(service::FaultPlan::parse("status=404&times=1", error));
  DownloadManager manager;
  CDownloadDlg dialog("30000007^320;30000014^320", items, hooks, manager);
  dialog.show();
  QTRY_COMPARE_WITH_TIMEOUT(items.size(), std::size_t{2}, 10000);
  QTest::mouseClick(dialog.downloadButton(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(dialog.downloadButton()->text(), QString::fromUtf8("닫기"), 60000);
  EXPECT_EQ(messages, std::vector<std::string>{"다운로드 시 일시적 오류가 발생하였습니다.(1곡)\n재 다운로드 부탁드립니다."});
  QTest::qWait(300);
  // Closing after the download is on, but the failure keeps the window open.
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(DownloadDialogTest, AnUnreachableServiceOffersToAskAgain) {
  // Port 1 on localhost does not answer, so every check request fails.
  Global::instance().apiHost_ = "127.0.0.1:1";
  DownloadManager manager;
  CDownloadDlg dialog("30000007^320", items, hooks, manager);
  // Called directly without show(), the check and all its retries finish before it returns, so the
  // counts can be read right after.
  dialog.OnInitDialog();
  // Asked again twice (the hook picks "재요청" for the first two), then given up.
  ASSERT_EQ(messages.size(), 3u);
  for (const auto& m : messages) EXPECT_EQ(m, "곡정보 수신에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다.(520)");
  // Three requests: the first check and the two it was asked to repeat.
  EXPECT_EQ(dialog.batch().checkRequests(), 3);
  EXPECT_TRUE(items.empty());
}

TEST_F(DownloadDialogTest, ClosedWhileDownloadingLeavesNoPartialFile) {
  std::string error;
  // The session reads in blocks of 64 KiB: the stall comes after the first ones.
  env.service().faults().setRunWide(service::FaultPlan::parse("stall=5&stall_at=300000&times=1", error));
  DownloadManager manager;
  CDownloadDlg dialog("30000007^320", items, hooks, manager);
  dialog.show();
  QTRY_COMPARE_WITH_TIMEOUT(items.size(), std::size_t{1}, 10000);
  // The pointer is copied so the item outlives the list, which the cancel empties.
  auto item = items[0];
  QTest::mouseClick(dialog.downloadButton(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(item->state.load(), static_cast<int>(DownloadItem::Downloading), 10000);
  QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  // The cancel deletes the partly written file, leaving nothing under the temporary directory.
  EXPECT_TRUE(filesBelow(dir.path()).empty());
}
