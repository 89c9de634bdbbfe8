// Every dialog the member and catalogue flows ask the window for, driven through WindowSide as the
// flows call it: what the member reads, which buttons they get, and what their choice returns.
#include "ui/dialogs/dialog_window_side.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/core/texts.h"
#include "dialog_driver.h"
#include "settings/global.h"
#include "ui/dialogs/login_dialogs.h"
#include "ui/dialogs/message_dialogs.h"
#include "ui/qt_test_app.h"
#include "ui/widgets/skin_check.h"

using testsupport::answerNextDialog;
using testsupport::SeenDialog;

namespace {

// The window's other half, recorded.
class RecordingWindow : public DialogWindowSide {
public:
  // Holds each callScript() pair in the order of the calls. Every other hook does nothing with its
  // arguments.
  std::vector<std::pair<std::string, std::string>> scripts;
  void post(std::uint32_t, std::uintptr_t, std::intptr_t) override {}
  void send(std::uint32_t, std::uintptr_t, std::intptr_t) override {}
  void callScript(const std::string& code, const std::string& data) override { scripts.emplace_back(code, data); }
  void setWaitCursor(bool) override {}
  void setLikeHint(const std::string&) override {}
  void showStoppedState() override {}
  void showSongStarted(PlayItem*) override {}
  void showSongNotification(PlayItem*) override {}
  void notifyDeskBand(bool) override {}
  void stopVideo() override {}
};

class WindowSideTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::qtApp();
    // Clears any "not today" tick an earlier test left, so the preview notice is not suppressed.
    Global::instance().notShowTodayToPayment_ = 0;
  }
  RecordingWindow window;
};

using Scripts = std::vector<std::pair<std::string, std::string>>;

TEST_F(WindowSideTest, EachSituationShowsItsTextAndButtonsAndTheChoiceDecides) {
  using namespace core::texts;
  // The stream-failure text with "(520)" appended, as the retry dialog shows it.
  const std::string retryText = std::string(kStreamInfoFailed) + "(520)";
  struct Case {
    const char* situation;
    std::function<int(RecordingWindow&)> call;  // the flow's call; its result as a number
    QString press;
    QString text;
    QStringList buttons;
    QSize size;
    int result;
    Scripts scripts;
  } cases[] = {
      {"empty id", [](auto& w) { w.showMessage(kEnterId); return 0; }, "ok", kEnterId, {"확인"}, {300, 148}, 0, {}},
      {"sign-in failed (two lines)", [](auto& w) { w.showMessage(kLoginFailed); return 0; }, "ok", kLoginFailed,
       {"확인"}, {300, 163}, 0, {}},
      {"no output device", [](auto& w) { w.showMessage(kNoOutputDevice); return 0; }, "close", kNoOutputDevice,
       {"확인"}, {300, 148}, 0, {}},
      {"stream information unreachable, retry", [&](auto& w) { return int(w.showMessageWithRetry(retryText, kRetryButton)); },
       "재요청", QString::fromStdString(retryText), {"확인", "재요청"}, {300, 163}, 1, {}},
      {"stream information unreachable, give up", [&](auto& w) { return int(w.showMessageWithRetry(retryText, kRetryButton)); },
       "ok", QString::fromStdString(retryText), {"확인", "재요청"}, {300, 163}, 0, {}},
      {"another device streams: play here", [](auto& w) { return int(w.confirm(kOtherDevice, kPlayButton, kCancelButton)); },
       "ok", kOtherDevice, {"재생", "취소"}, {400, 165}, 1, {}},
      {"another device streams: closed", [](auto& w) { return int(w.confirm(kOtherDevice, kPlayButton, kCancelButton)); },
       "close", kOtherDevice, {"재생", "취소"}, {400, 165}, 0, {}},
      {"adult song for a guest", [](auto& w) { return int(w.confirm(kAdultNeedsSignIn, kLoginButton, kCancelButton)); },
       "cancel", kAdultNeedsSignIn, {"로그인", "취소"}, {500, 150}, 0, {}},
      {"load the synchronised list", [](auto& w) { return int(w.confirm(kSyncLoadAsk, kOkButton, kCancelButton)); },
       "ok", kSyncLoadAsk, {"확인", "취소"}, {400, 165}, 1, {}},
      {"preview: buy a pass", [](auto& w) { w.showPreviewNotice(); return 0; }, "ok", CPaymentNotiDlg::previewText(),
       {"이용권 구매", "취소"}, {298, 196}, 0, {{"218", "3"}}},
      {"preview: not now", [](auto& w) { w.showPreviewNotice(); return 0; }, "cancel", CPaymentNotiDlg::previewText(),
       {"이용권 구매", "취소"}, {298, 196}, 0, {}},
      {"adult verification: verify", [](auto& w) { return int(w.showAdultVerification()); }, "ok",
       CCheckUserDlg::lines().join('\n'), {"본인인증", "취소"}, {298, 206}, 1, {{"208", ""}}},
      {"adult verification: later", [](auto& w) { return int(w.showAdultVerification()); }, "cancel",
       CCheckUserDlg::lines().join('\n'), {"본인인증", "취소"}, {298, 206}, 0, {}},
      {"adult song blocked", [](auto& w) { return int(w.showAdultBlocked()); }, "ok",
       DialogWindowSide::kAdultBlocked, {"확인"}, {300, 148}, 1, {}},
      {"usage alert: go on", [](auto& w) { return int(w.showUsageAlert(3, 700, 0)); }, "ok",
       CUsageAlertDlg::lines(3, 700, 0).join('\n'), {"음악 듣기", "재생 정지"}, {300, 220}, 1, {}},
      {"usage alert: stop", [](auto& w) { return int(w.showUsageAlert(499, 700, 10)); }, "cancel",
       CUsageAlertDlg::lines(499, 700, 10).join('\n'), {"음악 듣기", "재생 정지"}, {300, 260}, 0, {}},
      {"sign-in notice: sign in", [](auto& w) {
         // The flag is passed by reference for the dialog to fill in. These cases do not check it.
         bool dont = false;
         return int(w.showLoginNotice(dont));
       }, "ok", CLoginNotiDlg::text(), {"확인", "취소"}, {320, 196}, int(core::DialogEnd::Ok), {}},
      {"sign-in notice: closed", [](auto& w) {
         bool dont = false;
         return int(w.showLoginNotice(dont));
       }, "close", CLoginNotiDlg::text(), {"확인", "취소"}, {320, 196}, int(core::DialogEnd::Close), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.situation);
    // The recorded scripts are cleared, so each case compares only the scripts its own call made.
    window.scripts.clear();
    SeenDialog seen;
    // The answer is arranged before the call, because the call blocks while its modal dialog runs.
    // The driver presses the named button, or closes or cancels the dialog, once it appears.
    answerNextDialog(&seen, c.press);
    const int result = c.call(window);
    // seen.seen proves that a dialog really appeared. Without it, the checks below would compare
    // empty records.
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.text, c.text);
    EXPECT_EQ(seen.buttons, c.buttons);
    // The height follows the text: one-line messages are 148 high and two-line ones 163, and the
    // usage alert grows from 220 to 260 when points are added.
    EXPECT_EQ(seen.size, c.size);
    // As the table shows, "재요청" or the first button gives 1, while "ok" on a message, a close or a
    // cancel gives 0. The login notice instead returns its DialogEnd value.
    EXPECT_EQ(result, c.result);
    // Only two cases call into the page: buying a pass after the preview notice and verifying
    // after the adult check. Each makes exactly one call with its own code and data.
    EXPECT_EQ(window.scripts, c.scripts);
    // A caption of four or more characters takes the wider OK button.
    EXPECT_EQ(seen.okGeometry.width(), seen.buttons.value(0).size() >= 4 ? 86 : 72);
  }
}

// The amount line is count x price in won, plus count x points in P, with thousands separators.
// For example, 1500 x 700 = 1,050,000원 and 1500 x 10 = 15,000P. With a price of 0 only the points
// remain (3 x 10 = 30P), and all zeros still print "0원".
TEST_F(WindowSideTest, UsageAmountsArePrintedWithThousandsAndPoints) {
  struct Case {
    int count, price, points;
    const char* line;
  } cases[] = {{3, 700, 0, "* 이용 금액: 2,100원"},
               {1500, 700, 10, "* 이용 금액: 1,050,000원 + 15,000P"},
               {3, 0, 10, "* 이용 금액: 30P"},
               {0, 0, 0, "* 이용 금액: 0원"}};
  for (const auto& c : cases) EXPECT_EQ(CUsageAlertDlg::amountLine(c.count, c.price, c.points), c.line);
}

TEST_F(WindowSideTest, TheNotTodayTicksAreKeptForTheDay) {
  SeenDialog seen;
  // The callback runs once the dialog has appeared and before the press, so it can tick "don't
  // show today" first.
  answerNextDialog(&seen, "cancel", [](CDialogFrame* d) { static_cast<CPaymentNotiDlg*>(d)->dontShowToday()->click(); });
  window.showPreviewNotice();
  ASSERT_TRUE(seen.seen);
  // The tick is kept as today's day of the month.
  EXPECT_EQ(Global::instance().notShowTodayToPayment_, todayDayOfMonth());
  SeenDialog again;
  answerNextDialog(&again, "ok");
  window.showPreviewNotice();  // returns at once: not today
  // The second preview notice returns without showing any dialog, so the answer arranged for it is
  // never used.
  EXPECT_FALSE(again.seen);
  QTest::qWait(20);
  Global::instance().notShowTodayToPayment_ = 0;

  // The login notice reports its tick through the flag passed by reference and ends as Cancel.
  bool dont = false;
  answerNextDialog(&seen, "cancel", [](CDialogFrame* d) { static_cast<CLoginNotiDlg*>(d)->dontShowToday()->click(); });
  EXPECT_EQ(window.showLoginNotice(dont), core::DialogEnd::Cancel);
  EXPECT_TRUE(dont);
}

TEST_F(WindowSideTest, TheSignInDialogHandsOverTheEntryAndItsLinksCallThePage) {
  std::vector<std::string> entries;
  window.setSignIn([&](const std::string& id, const std::string& pw, bool keep) {
    entries.push_back(id + "/" + pw + (keep ? "/keep" : ""));
    if (pw.empty()) window.focusLoginField(core::WindowSide::LoginField::Password);
    else window.closeLoginDialog();  // signed in
  });
  SeenDialog seen;
  // The press is empty because the callback drives the dialog itself, and the dialog ends through
  // closeLoginDialog().
  answerNextDialog(&seen, "", [&](CDialogFrame* d) {
    auto* login = static_cast<CLoginDlg*>(d);
    EXPECT_EQ(login->idEdit()->placeholderText(), "아이디");
    EXPECT_EQ(login->passwordEdit()->echoMode(), QLineEdit::Password);
    for (int command : {CLoginDlg::kFindAccount, CLoginDlg::kJoin, CLoginDlg::kFacebook, CLoginDlg::kTwitter,
                        CLoginDlg::kKakao})
      login->button(command)->click();
    login->idEdit()->setText(" member ");
    login->button(CLoginDlg::kSignIn)->click();  // no password: stays open, password focused
    EXPECT_TRUE(login->isVisible());
    login->passwordEdit()->setText("secret");
    login->keepSignedIn()->click();
    login->button(CLoginDlg::kSignIn)->click();
  });
  window.showLoginDialog();
  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.size, QSize(360, 243));
  EXPECT_EQ(seen.header, "로그인");
  EXPECT_EQ(entries, (std::vector<std::string>{" member /", " member /secret/keep"}));
  EXPECT_EQ(window.scripts, (Scripts{{"218", "7"}, {"218", "4"}, {"206", "F"}, {"206", "T"}, {"206", "O"}}));
  // Once the dialog is closed, the window no longer holds a login dialog.
  EXPECT_EQ(window.loginDialog(), nullptr);
}

TEST_F(WindowSideTest, ANoticeWithAutomaticCloseEndsAsCancelledAndEveryCommandIsRecorded) {
  std::vector<std::string> actions;
  // The recorder receives every command the dialog runs, as an operation and a detail.
  CDialogFrame::setActionRecorder([&](const std::string& op, const std::string& detail) { actions.push_back(op + " " + detail); });
  CMessageDlg dlg("", nullptr);  // an empty message still shows
  dlg.setAutoClose(300);
  // When the dialog closes itself, exec() ends as IDCANCEL.
  EXPECT_EQ(dlg.exec(), CDialogFrame::IDCANCEL);
  EXPECT_EQ(CMessageDlg("w", nullptr, "확인", 0).width(), 300);  // a width below 1 keeps 300
  // The recorder is cleared before actions goes out of scope, because the lambda captures actions
  // by reference.
  CDialogFrame::setActionRecorder({});
  ASSERT_GE(actions.size(), 1u);
  EXPECT_EQ(actions.front(), "CMessageDlg::OnInitDialog ");
}

}  // namespace
