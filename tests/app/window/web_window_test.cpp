// The player window with its catalogue view for real: Qt WebEngine (offscreen), the reference
// service in-process with its web host, the audio engine on a private PulseAudio null sink. The
// window is wired as the program wires it (attachCatalogueView), and the member's ways through
// the pages are driven the way a member would: buttons of the pages, the player's own commands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdlib>

#include "app/core/engine_host.h"
#include "app/core/zemyo_music_core.h"
#include "app/player/catalogue_view.h"
#include "app/player/command_ids.h"
#include "app/player/player_column.h"
#include "app/player/qt_message_loop.h"
#include "app/player/zemyo_music_dlg.h"
#include "app/window/window_fixture.h"
#include "audio/engine/audio_volume.h"
#include "audio/engine/local_player.h"
#include "audio/soundlib/sound_library.h"
#include "net/api/service_env.h"
#include "platform/messages.h"
#include "settings/global.h"
#include "store/cppsqlite3_db.h"
#include "store/store_startup.h"
#include "support/pulse_fixture.h"
#include "support/temp_dir.h"
#include "ui/download/download_dlg.h"
#include "ui/playlist/play_list_model.h"
#include "ui/playlist/play_list_panel.h"
#include "ui/playlist/play_list_view.h"
#include "ui/web/catalogue_area.h"
#include "ui/web/page_trust.h"
#include "ui/web/web_engine_setup.h"
#include "ui/web/web_popup.h"
#include "ui/web/zemyo_music_web_view.h"
#include "ui/widgets/skin_button.h"
#include "vexil/log.h"

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 15000) {
  return windowtest::waitFor(done, ms);
}

class WebWindowTest : public windowtest::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    Global::instance().notShowTodayToLogin_ = 0;
    Global::instance().downloadFolder_ = dir.path() + "/downloads";
  }

  // The window as the program makes it, with the catalogue view; waits for the first page.
  void open(bool waitForPage = true) {
    player::PlayerSlots seams;
    player::attachCatalogueView(seams);
    if (videoSlot) seams.addVideos = videoSlot;
    openWith(seams);
    ASSERT_NE(area(), nullptr);
    if (waitForPage) {
      ASSERT_TRUE(waitFor([&] { return logHas("CZemyoMusicDlg::OnDocumentComplete"); }));
    }
  }

  ui::web::CatalogueArea* area() { return window->findChild<ui::web::CatalogueArea*>(); }
  // The page, started now if the window's first paint has not started it yet.
  ui::web::ZemyoMusicWebView& view() { return *area()->ensureView(); }

  QVariant js(const QString& script) {
    QVariant result;
    bool done = false;
    view().page()->runJavaScript(script, [&](const QVariant& v) {
      result = v;
      done = true;
    });
    waitFor([&] { return done; }, 10000);
    return result;
  }
  // Waits until the view shows a page of the service at `path` and it is complete.
  bool showsServicePage(const QString& path) {
    return waitFor([&] {
      return view().url().path() == path && ui::web::isServicePage(view().url()) &&
             js("document.readyState").toString() == QStringLiteral("complete");
    });
  }

  int logCount(const std::string& s) const {
    const std::string text = logText();
    int n = 0;
    for (auto at = text.find(s); at != std::string::npos; at = text.find(s, at + 1)) ++n;
    return n;
  }
  std::vector<std::string> listIds() {
    std::vector<std::string> ids;
    for (int row = 0; row < list().rowCount(); ++row) ids.push_back(list().itemAt(row)->mediaId_);
    return ids;
  }

  std::function<void(const std::string&, bool)> videoSlot;
};

TEST_F(WebWindowTest, HomePageLoadsWithThePlayerHeaderAndTheFirstLaunchIsWelcomedOnce) {
  open();
  EXPECT_EQ(view().url(), ui::web::ZemyoMusicWebView::homePageUrl());
  // The page read the "ZemyoPCP" request header: it names the player's version.
  EXPECT_TRUE(js("document.querySelector('.note') ? document.querySelector('.note').textContent : ''")
                  .toString()
                  .startsWith(QStringLiteral("PC 플레이어 ")));
  // First launch after installation: the page is told once ("217"), and the start statistics
  // still count the run as that first launch although the page cleared the flag.
  ASSERT_TRUE(waitFor([&] { return logHas("callJavaScript end(1)"); }));
  EXPECT_EQ(logCount("callJavaScript 217"), 1);
  EXPECT_EQ(CppSQLite3DB::instance().firstLaunch_, 0);
  const auto stats = env.stats();
  ASSERT_FALSE(stats.empty());
  EXPECT_NE(stats.back().field("code").find("INSTALL"), std::string::npos) << stats.back().field("code");

  // The home command goes back to the home page from anywhere, and the welcome is not repeated.
  window->callScript("05", "20000002");
  ASSERT_TRUE(showsServicePage(QStringLiteral("/pcplayer/album")));
  window->OnCommand(player::cmd::kHome);
  ASSERT_TRUE(showsServicePage(QStringLiteral("/pcplayer")));
  EXPECT_EQ(logCount("callJavaScript 217"), 1);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor of the navigation was left on";
}

TEST_F(WebWindowTest, PlayButtonOfAnAlbumPagePlaysTheFirstSongInTheWindowAndItIsReported) {
  open();
  signIn();
  // The album page as the list's "album information" shows it.
  window->callScript("05", "20000002");
  ASSERT_TRUE(showsServicePage(QStringLiteral("/pcplayer/album")));
  js("document.querySelector('.head [data-app=\"31\"]').click()");
  ASSERT_TRUE(waitFor([&] { return list().rowCount() == 4; }));
  EXPECT_EQ(listIds(), (std::vector<std::string>{"30000006", "30000007", "30000009", "30000010"}));
  PlayItem* first = list().itemAt(0);
  ASSERT_TRUE(waitFor([&] { return window->host()->player().isPlaying(first); }, 10000));
  EXPECT_EQ(list().playing(), first);
  EXPECT_EQ(list().queue().selection(), std::vector<PlayItem*>{first});
  EXPECT_EQ(window->column()->playButton()->accessibleName(), QStringLiteral("일시정지"));
  // Counted at the service for the member.
  const auto reports = env.waitForReports(1);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front().path, "/pcplayer/player/jStmCntProc.json");
  EXPECT_EQ(reports.front().member, CppSQLite3DB::instance().uno_);
}

TEST_F(WebWindowTest, SigningInAndOutInThePlayerIsShownByThePage) {
  open();
  // The sign-in dialog's sign-in: the page greets the member ("205").
  signIn();
  ASSERT_TRUE(
      waitFor([&] { return js("localStorage.getItem('zemyo.member') || ''").toString().contains("demo"); }));
  ASSERT_TRUE(waitFor(
      [&] { return js("document.getElementById('member').textContent").toString().contains("demo"); }));
  // The menu's sign-out: the page forgets the member ("213").
  window->OnCommand(player::cmd::kSignInOut);
  ASSERT_TRUE(waitFor([&] { return logHas("callJavaScript 213"); }));
  ASSERT_TRUE(waitFor([&] { return js("localStorage.getItem('zemyo.member')").isNull(); }));
  EXPECT_FALSE(js("document.getElementById('member').textContent").toString().contains("demo"));
}

// A member who kept the sign-in starts the player: the automatic sign-in happens before the
// page is there (the browser only starts once the window has been painted), and the page still
// learns who is signed in ("205") once it has loaded, instead of offering "로그인".
TEST_F(WebWindowTest, AfterAnAutomaticSignInThePageShowsTheMember) {
  open();
  ASSERT_TRUE(core().loginTyped("demo", "zemyo1234", true));
  ASSERT_TRUE(
      waitFor([&] { return js("localStorage.getItem('zemyo.member') || ''").toString().contains("demo"); }));
  // The page forgets (a new profile, another computer); the player keeps the member.
  js("localStorage.clear()");
  window.reset();
  QApplication::processEvents();
  ASSERT_TRUE(store::openOrRecover(CppSQLite3DB::instance(), dir.file("zemyomusic.dat"), nullptr));
  // What the log says from here on is the next start's.
  const size_t mark = logText().size();
  auto sinceMark = [&](const std::string& line) {
    const std::string text = logText().substr(mark);
    int n = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  };

  // The next start, step by step: laid out and initialised, the window has no browser yet.
  player::PlayerSlots seams;
  player::attachCatalogueView(seams);
  seams.dialogs = dialogs;
  window = std::make_unique<CZemyoMusicDlg>(startup, &loop, seams);
  window->OnInitDialog();
  EXPECT_EQ(window->findChild<ui::web::ZemyoMusicWebView*>(), nullptr);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_TRUE(waitFor([&] { return window->isInitialised() && window->isMemberSessionStarted(); }, 20000));
  EXPECT_TRUE(core().session().signedIn());
  ASSERT_TRUE(waitFor([&] { return sinceMark("CZemyoMusicDlg::OnDocumentComplete") > 0; })) << logText().substr(mark);
  ASSERT_TRUE(waitFor([&] {
    return js("document.getElementById('member').textContent").toString().contains("demo");
  })) << js("document.getElementById('member').textContent").toString().toStdString();
  EXPECT_FALSE(
      js("document.getElementById('member').textContent").toString().contains(QStringLiteral("로그인")));
  EXPECT_EQ(sinceMark("callJavaScript 205"), 1);
  EXPECT_EQ(sinceMark("callJavaScript end(0)"), 0) << "the call waited for the page instead of failing";
}

// The page keeps the member it was last told of from one start to the next. A start that leaves
// the stored member signed out tells it so, whether the automatic sign-in failed (the service no
// longer knows the session) or the member had not kept the sign-in.
TEST_F(WebWindowTest, AStartThatSignsNobodyInLeavesNoMemberOnThePage) {
  struct Case {
    const char* name;
    bool keepSignedIn;
    bool serviceForgets;
  } cases[] = {
      {"automatic sign-in refused", true, true},
      {"sign-in not kept", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(false);
    ASSERT_TRUE(showsServicePage(QStringLiteral("/pcplayer")));
    ASSERT_TRUE(core().loginTyped("demo", "zemyo1234", c.keepSignedIn));
    ASSERT_TRUE(waitFor(
        [&] { return js("document.getElementById('member').textContent").toString().contains("demo"); }));
    const std::string webHost = Global::instance().webHost_;
    window.reset();
    QApplication::processEvents();
    if (c.serviceForgets) env.reset();
    // The same origin: another would have a page storage of its own, empty anyway.
    ASSERT_EQ(Global::instance().webHost_, webHost);
    ASSERT_TRUE(store::openOrRecover(CppSQLite3DB::instance(), dir.file("zemyomusic.dat"), nullptr));

    open(false);
    ASSERT_TRUE(showsServicePage(QStringLiteral("/pcplayer")));
    EXPECT_FALSE(core().session().signedIn());
    ASSERT_TRUE(waitFor([&] { return js("localStorage.getItem('zemyo.member')").isNull(); }));
    EXPECT_TRUE(js("document.getElementById('member').textContent").toString().contains(QStringLiteral("로그인")));
    window.reset();
    QApplication::processEvents();
    ASSERT_TRUE(store::openOrRecover(CppSQLite3DB::instance(), dir.file("zemyomusic.dat"), nullptr));
  }
}

TEST_F(WebWindowTest, APageThatCannotLoadShowsTheErrorPageAndSoDoesTheWindowsMessage) {
  Global::instance().webHost_ = "127.0.0.1:1";  // nothing listens there
  open(false);
  ASSERT_TRUE(waitFor([&] { return view().url().fileName() == QStringLiteral("neterror.html"); }));
  ASSERT_TRUE(waitFor([&] {
    return js("document.querySelector('h1') ? document.querySelector('h1').textContent : ''").toString() ==
           QStringLiteral("페이지를 불러올 수 없습니다");
  }));
  // The player's own page gets no first-launch welcome; the first page of the service will.
  EXPECT_EQ(CppSQLite3DB::instance().firstLaunch_, 1);

  // Back on the service, message 0x484 shows the error page again.
  env.pointSettingsAtService();
  window->OnCommand(player::cmd::kHome);
  ASSERT_TRUE(showsServicePage(QStringLiteral("/pcplayer")));
  ASSERT_TRUE(waitFor([&] { return logHas("callJavaScript 217"); }));
  platform::postMessage(window->handle(), 0x484, 0, 0);
  ASSERT_TRUE(waitFor([&] { return view().url().fileName() == QStringLiteral("neterror.html"); }));
}

TEST_F(WebWindowTest, DownloadOfChosenSongsGoesThroughThePurchasePageToTheDownloadWindow) {
  open();
  signIn();
  core().addMusicFromWeb("30000006;30000007", false);
  ASSERT_EQ(list().rowCount(), 2);
  window->listPanel()->runCommand(player::cmd::kSelectAll);
  window->OnCommand(player::cmd::kDownload);  // the list's "download" button
  ASSERT_TRUE(showsServicePage(QStringLiteral("/pcplayer/purchase")));
  EXPECT_EQ(view().url().query(QUrl::FullyDecoded), QStringLiteral("ids=30000006,30000007"));

  // The page's "다운로드" opens the download window, modal, with the page's request.
  struct Seen {
    bool opened = false;
    std::size_t rows = 0;
    QWidget* parent = nullptr;
  } seen;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<CDownloadDlg*>(QApplication::activeModalWidget());
    if (!dlg || !dlg->isVisible()) return;
    seen.opened = true;
    seen.parent = dlg->parentWidget();
    seen.rows = CppSQLite3DB::instance().downloadList_.size();
    if (seen.rows == 0) return;  // the service's check is still on its way
    watch.stop();
    dlg->OnCommand(CDownloadDlg::kClose);
  });
  watch.start();
  js("document.getElementById('purchase').requestSubmit()");
  ASSERT_TRUE(waitFor([&] { return seen.opened && !watch.isActive(); }, 20000));
  EXPECT_EQ(seen.rows, 2u);
  EXPECT_EQ(seen.parent, window.get());
  EXPECT_TRUE(logHas("calledFromWeb downloadMusic"));
  // Closed, the window's list is cleared and the page goes on.
  EXPECT_TRUE(CppSQLite3DB::instance().downloadList_.empty());
  EXPECT_TRUE(waitFor([&] { return QApplication::activeModalWidget() == nullptr; }));
}

TEST_F(WebWindowTest, KeysInAPageEditThePageAndOnlyTheHotKeysReachThePlayer) {
  open();
  core().addMusicFromWeb("30000006;30000007", false);
  window->listPanel()->runCommand(player::cmd::kSelectAll);
  ASSERT_EQ(list().queue().selection().size(), 2u);
  // The page's search field has the focus.
  view().setFocus();
  js("var s = document.querySelector('input'); s.focus(); s.value = 'abc';");
  QWidget* target = view().focusProxy() ? view().focusProxy() : &view();
  ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == target; }));

  // Delete and Ctrl+A belong to the page: the play list keeps its rows and its selection.
  QTest::keyClick(target, Qt::Key_Delete);
  QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
  QTest::qWait(200);
  EXPECT_EQ(list().rowCount(), 2);
  EXPECT_EQ(list().queue().selection().size(), 2u);

  // Ctrl + Up over the page is the player's "volume up".
  auto& volume = window->host()->volume();
  volume.setVolume(50, audio::AudioVolume::Origin::Settings);
  QTest::keyClick(target, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_TRUE(waitFor([&] { return volume.volume() == 55; }, 3000)) << volume.volume();
}

TEST_F(WebWindowTest, EscClosesThePagesPopupAndVideoCommandsGoToTheVideoSlot) {
  std::vector<std::string> videos;
  videoSlot = [&](const std::string& ids, bool play) { videos.push_back((play ? "play:" : "add:") + ids); };
  open();
  // A page asks for its next window as a pop-up and opens one.
  js("window.external.fnGoApp('215', '')");
  ASSERT_TRUE(waitFor([&] { return logHas("calledFromWeb popup open, []"); }));
  js("window.open('/pcplayer/help?page=11', '_blank')");
  ASSERT_TRUE(waitFor([&] { return ui::web::ZemyoMusicWebView::popup() != nullptr; }));
  ASSERT_TRUE(waitFor([&] { return ui::web::ZemyoMusicWebView::popup()->isVisible(); }));
  window->activateWindow();
  window->column()->playButton()->setFocus();
  QTest::keyClick(window->column()->playButton(), Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return ui::web::ZemyoMusicWebView::popup() == nullptr; }));

  js("window.external.fnGoApp('39', '50000001'); window.external.fnGoApp('202', '50000002;50000003');");
  ASSERT_TRUE(waitFor([&] { return videos.size() == 2; }));
  EXPECT_EQ(videos, (std::vector<std::string>{"play:50000001", "add:50000002;50000003"}));
}

TEST_F(WebWindowTest, ThePageRestsWhileTheCatalogueIsOutOfSightAndWakesWithIt) {
  using Lifecycle = QWebEnginePage::LifecycleState;
  open();
  auto state = [&] { return view().page()->lifecycleState(); };
  // The mini mode has no catalogue area: the page is frozen, and a page command waits for it.
  window->setMode(CZemyoMusicDlg::Mini);
  ASSERT_TRUE(waitFor([&] { return state() == Lifecycle::Frozen; }));
  window->callScript("05", "20000002");
  QTest::qWait(300);
  EXPECT_EQ(view().url().path(), QStringLiteral("/pcplayer"));
  window->setMode(CZemyoMusicDlg::Normal);
  EXPECT_EQ(state(), Lifecycle::Active);
  ASSERT_TRUE(showsServicePage(QStringLiteral("/pcplayer/album")));

  // Hidden to the tray (the mini panel's "hide") and shown again.
  platform::postMessage(window->handle(), 0x4C9, 0, 0);
  ASSERT_TRUE(waitFor([&] { return !window->isVisible() && state() == Lifecycle::Frozen; }));
  platform::postMessage(window->handle(), 0x4CA, 0, 0);
  ASSERT_TRUE(waitFor([&] { return window->isVisible() && state() == Lifecycle::Active; }));
  EXPECT_EQ(js("document.readyState").toString(), QStringLiteral("complete"));
}

TEST_F(WebWindowTest, WithoutAVideoPlayerAVideoCommandTellsTheMember) {
  open();
  js("window.external.fnGoApp('39', '50000001')");
  ASSERT_TRUE(waitFor([&] { return !dialogs->messages.empty(); }));
  EXPECT_EQ(dialogs->messages.back(), "이 버전에서는 뮤직비디오를 재생할 수 없습니다.");
}

}  // namespace

int main(int argc, char** argv) {
  ui::web::prepareWebEngine();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
