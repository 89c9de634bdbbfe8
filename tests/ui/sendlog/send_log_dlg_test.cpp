// The send-log dialog: the texts before, after a successful and after a failed upload, driven by
// its button against the reference service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "net/upload_manager.h"
#include "support/in_process_service.h"
#include "ui/qt_test_app.h"
#include "ui/sendlog/send_log_dlg.h"
#include "ui/sendlog/send_log_view.h"

using namespace testsupport;

namespace {

// Test environment that creates the shared QApplication before any test runs, so the dialog's
// widgets have an application to live in.
class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override { qtApp(); }
};
// Registering during static initialisation makes gtest own the environment and call its SetUp once
// before the first test; the pointer is kept only so that the registration runs.
const auto* gQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Turns UTF-8 literals into a QStringList, the type the view's lines() is compared against.
QStringList texts(std::initializer_list<const char*> lines) {
  QStringList out;
  for (const char* l : lines) out << QString::fromUtf8(l);
  return out;
}

}  // namespace

TEST(SendLogDialog, SendingShowsProgressThenTheOutcome) {
  auto& env = InProcessService::shared();
  env.reset();
  TempDir dir;
  dir.write("zemyomusic.log", std::string(20000, 'L'));
  // Each case gives whether the upload can reach the service, the phase the view must end in, and
  // the three lines shown then.
  struct Case {
    bool reachable;
    SendLogView::Phase phase;
    QStringList lines;
  } cases[] = {
      {true, SendLogView::Phase::Succeeded,
       texts({"로그 보내기가 완료되었습니다.", "1:1문의하기로 연락처 전달 주시면,", "더 빠른 대응이 가능합니다."})},
      {false, SendLogView::Phase::Failed,
       texts({"로그 보내기가 실패되었습니다.", "다시 시도해 주시거나,", "1:1문의하기로 등록 부탁 드립니다."})},
  };
  for (const auto& c : cases) {
    env.reset();
    // In the failing case the API host becomes port 1 on the loopback address, where the upload
    // cannot connect.
    if (!c.reachable) Global::instance().apiHost_ = "127.0.0.1:1";
    UploadManager manager;
    std::vector<std::string> actions;
    // Each dialog action is stored as "op,detail". The lambda captures the local vector, so the
    // recorder is cleared again at the end of each pass.
    CDialogFrame::setActionRecorder(
        [&](const std::string& op, const std::string& detail) { actions.push_back(op + "," + detail); });
    CSendLogDlg dialog(dir.file("zemyomusic.log"), manager, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.view()->lines(),
              texts({"로그를 전송해 주시면,", "좀 더 빠른 대응이 가능합니다.", "이용에 불편을 드려 죄송합니다."}));
    EXPECT_EQ(dialog.view()->percentText(), "0%");
    QTest::mouseClick(dialog.sendButton(), Qt::LeftButton);
    // The upload finishes asynchronously, so this polls the phase for up to 15 seconds while Qt
    // events are processed.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.view()->phase() == c.phase, 15000);
    EXPECT_EQ(dialog.view()->lines(), c.lines);
    // "100%" is checked only after a success; the failed case leaves the percent unchecked.
    if (c.reachable) EXPECT_EQ(dialog.view()->percentText(), "100%");
    EXPECT_TRUE(dialog.sendButton()->isEnabled());
    EXPECT_EQ(actions, (std::vector<std::string>{"CSendLogDlg::OnInitDialog,", "CSendLogDlg::OnCommand,10005:0"}));
    CDialogFrame::setActionRecorder({});
  }
}
