// The real main window, driven with QTest (offscreen) against the reference service and a private
// PulseAudio server with a null sink: playing from the list, the next song, the reports, the
// shortcuts, the modes, the tray menu, closing, and bad input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <deque>

#include "app/core/engine_host.h"
#include "app/core/texts.h"
#include "app/core/zemyo_music_core.h"
#include "app/player/command_ids.h"
#include "app/player/player_column.h"
#include "app/player/qt_message_loop.h"
#include "app/player/zemyo_music_dlg.h"
#include "app/startup/single_instance.h"
#include "audio/engine/audio_volume.h"
#include "audio/engine/local_player.h"
#include "audio/soundlib/sound_library.h"
#include "net/api/service_env.h"
#include "settings/global.h"
#include "store/cppsqlite3_db.h"
#include "store/store_startup.h"
#include "support/hostile_server.h"
#include "support/pulse_fixture.h"
#include "app/window/window_fixture.h"
#include "support/temp_dir.h"
#include "ui/playlist/play_list_model.h"
#include "ui/playlist/play_list_panel.h"
#include "ui/playlist/play_list_view.h"
#include "ui/widgets/skin_button.h"
#include "ui/widgets/skin_edit.h"
#include "vexil/log.h"

namespace {

using windowtest::waitFor;

class WindowTest : public windowtest::WindowFixture {
protected:
  void open() { openWith({}); }
  QPoint rowCentre(int row) {
    auto* view = window->listPanel()->view();
    return view->visualRect(list().index(row)).center();
  }
  bool sinkHasStream() {
    std::string out;
    pulse_->run("list short sink-inputs", &out);
    return !out.empty();
  }
};

TEST_F(WindowTest, DoubleClickPlaysTheSongAndTheNextFollowsAfterItsThreeReports) {
  open();
  signIn();
  core().addMusicFromWeb("30000010,30000007", false);  // "Gulls" 18 s, then "Tidewater"
  ASSERT_EQ(list().rowCount(), 2);
  PlayItem* first = list().itemAt(0);
  PlayItem* second = list().itemAt(1);
  auto* viewport = window->listPanel()->view()->viewport();
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, rowCentre(0));
  ASSERT_TRUE(waitFor([&] { return window->host()->player().isPlaying(first); }, 10000));
  EXPECT_EQ(window->column()->playButton()->accessibleName(), QStringLiteral("일시정지"));
  EXPECT_EQ(list().playing(), first);
  EXPECT_TRUE(waitFor([&] { return sinkHasStream(); }, 5000)) << "no stream reached the sound server";
  EXPECT_TRUE(waitFor([&] { return window->column()->elapsedText() != QStringLiteral("00:00"); }, 5000));

  // The end of the song: the next one starts by itself.
  ASSERT_TRUE(waitFor([&] { return window->host()->player().isPlaying(second); }, 40000));
  EXPECT_EQ(list().playing(), second);
  // The first song's three reports in their order; the next song's count may come between them
  // (the full-play report is queued by the engine's last round, after the next song started).
  const auto paths = flowtest::paths(env.waitForReports(4));
  auto at = [&](const std::string& p) { return std::find(paths.begin(), paths.end(), p) - paths.begin(); };
  const auto count = at("/pcplayer/player/jStmCntProc.json"), log = at("/pcplayer/player/jStmLog.json"),
             full = at("/pcplayer/player/jFullStmLog.json");
  ASSERT_LT(full, std::ptrdiff_t(paths.size()));
  EXPECT_LT(count, log);
  EXPECT_LT(log, full);
  window->OnCommand(player::cmd::kPlayPause);  // pause
  EXPECT_TRUE(window->host()->player().paused());
  EXPECT_EQ(window->column()->playButton()->accessibleName(), QStringLiteral("재생"));
}

TEST_F(WindowTest, ShortcutsActExceptWhileTypingInTheSearchBar) {
  open();
  auto& g = Global::instance();
  g.shortcuts_[Global::VolumeDown] = parseShortcut("5", "");
  auto& volume = window->host()->volume();
  volume.setVolume(50, audio::AudioVolume::Origin::Settings);
  auto* view = window->listPanel()->view();
  struct Case {
    const char* what;
    bool inSearch;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int expected;
  } cases[] = {
      {"Ctrl+Up in the list", false, Qt::Key_Up, Qt::ControlModifier, 55},
      {"number-pad 5 in the list", false, Qt::Key_5, Qt::KeypadModifier, 50},
      {"Ctrl+Up while typing", true, Qt::Key_Up, Qt::ControlModifier, 50},
      {"5 while typing", true, Qt::Key_5, Qt::NoModifier, 50},
  };
  for (const auto& c : cases) {
    QWidget* target = view;
    if (c.inSearch) {
      window->listPanel()->openSearch();
      target = window->listPanel()->searchEdit();
    }
    target->setFocus();
    QTest::keyClick(target, c.key, c.mods);
    EXPECT_EQ(volume.volume(), c.expected) << c.what;
  }
  // What was typed stayed in the search bar.
  EXPECT_EQ(window->listPanel()->searchEdit()->text(), QStringLiteral("5"));
}

TEST_F(WindowTest, ModesSwitchWithTheirSizes) {
  open();
  struct Case {
    int command;
    int mode;
    QSize size;
  } cases[] = {
      {player::cmd::kToCompact, CZemyoMusicDlg::Mini, {300, 300}},
      {player::cmd::kMiniSmall, CZemyoMusicDlg::Small, {300, 640}},
      {player::cmd::kMiniSmall, CZemyoMusicDlg::Mini, {300, 300}},
      {player::cmd::kToNormal, CZemyoMusicDlg::Normal, {1080, 720}},
      {player::cmd::kModeSplit, CZemyoMusicDlg::Mini, {300, 300}},
      {player::cmd::kModeNormal, CZemyoMusicDlg::Normal, {1080, 720}},
  };
  for (const auto& c : cases) {
    window->OnCommand(c.command);
    QApplication::processEvents();
    EXPECT_EQ(window->mode(), c.mode) << c.command;
    EXPECT_EQ(window->size(), c.size) << c.command;
    EXPECT_EQ(Global::instance().lastMode_, c.mode);
  }
  // Without lyrics the mini window is lower.
  Global::instance().showLyrics_ = false;
  window->OnCommand(player::cmd::kToCompact);
  EXPECT_EQ(window->size(), QSize(300, 260));
}

TEST_F(WindowTest, AStoredPlaceOnAMissingMonitorOpensAtTheOrigin) {
  auto& g = Global::instance();
  g.lastMode_ = 0;
  g.lastPosition_ = {20000, 15000, 800, 500};
  open();
  EXPECT_EQ(window->pos(), QPoint(0, 0));
  EXPECT_EQ(window->size(), QSize(1080, 660));
}

TEST_F(WindowTest, AThousandSongListOpensWithTheWindow) {
  auto& db = CppSQLite3DB::instance();
  db.beginTransaction();
  for (int i = 0; i < 1000; ++i) {
    auto item = std::make_unique<PlayItem>();
    item->mediaId_ = std::to_string(30000001 + i % 30);
    item->title_ = "Song " + std::to_string(i);
    item->status_ = PlayItem::kStatusNormal;
    db.addMusicItem(std::move(item));
  }
  db.commitTransaction();
  open();
  EXPECT_EQ(list().rowCount(), 1000);
  window->listPanel()->view()->scrollToBottom();
  QApplication::processEvents();
}

// A member who kept the sign-in starts the player while the service accepts and never answers:
// the automatic sign-in is still out, yet the window takes commands and paints; closing it then
// cuts the sign-in off instead of waiting for the request's attempts to run out.
TEST_F(WindowTest, ASilentServiceAtStartLeavesTheWindowResponsiveAndClosable) {
  open();
  ASSERT_TRUE(core().loginTyped("demo", "zemyo1234", true));
  window.reset();
  QApplication::processEvents();
  ASSERT_TRUE(store::openOrRecover(CppSQLite3DB::instance(), dir.file("zemyomusic.dat"), nullptr));
  testsupport::HostileServer silent(testsupport::HostileAnswer("", "", 0, std::chrono::milliseconds(0), false, true));
  Global::instance().apiHost_ = "127.0.0.1:" + silent.port();

  player::PlayerSlots seams;
  seams.dialogs = dialogs;
  window = std::make_unique<CZemyoMusicDlg>(startup, &loop, seams);
  int paints = 0;
  struct PaintCounter : QObject {
    int& n;
    explicit PaintCounter(int& count) : n(count) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++n;
      return false;
    }
  } counter(paints);
  window->installEventFilter(&counter);
  window->OnInitDialog();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_TRUE(waitFor([&] { return window->isInitialised(); }, 20000));
  ASSERT_TRUE(waitFor([&] { return silent.accepted() > 0; }, 5000));

  // A command that arrives through the event loop is carried out, and the window paints it.
  const int paintsBefore = paints;
  QTimer::singleShot(0, window.get(), [&] { window->OnCommand(player::cmd::kToCompact); });
  ASSERT_TRUE(waitFor([&] { return window->mode() == CZemyoMusicDlg::Mini && paints > paintsBefore; }, 5000));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "a wait cursor while the sign-in is out";
  EXPECT_TRUE(window->host()->memberSessionStarting()) << "the sign-in was answered: nothing was shown meanwhile";
  EXPECT_FALSE(core().session().signedIn());
  EXPECT_FALSE(window->isMemberSessionStarted());

  // Closed while the sign-in is out: the request is cut off (one attempt alone takes 5 s).
  QElapsedTimer closing;
  closing.start();
  window->close();
  window.reset();
  EXPECT_LT(closing.elapsed(), 4000);
  EXPECT_TRUE(logHas("EngineHost::stop the start of the member's session is cut off"));
}

TEST_F(WindowTest, TrayMenuAndClosingWithoutATray) {
  open();
  std::unique_ptr<QMenu> menu(window->buildTrayMenu());
  QStringList texts;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) texts << a->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("항상 위(&T)")));
  EXPECT_TRUE(texts.contains(QStringLiteral("로그인(&L)")));
  EXPECT_TRUE(texts.contains(QStringLiteral("플레이어 종료(&X)")));
  // The offscreen desktop has no tray: closing with "exit to tray" must not leave an invisible
  // player behind; the player ends the normal way.
  ASSERT_EQ(window->tray(), nullptr);
  window->close();
  QApplication::processEvents();
  EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowTest, BadInputEndsInANoticeAndLosesNothing) {
  open();
  signIn();
  auto& db = CppSQLite3DB::instance();
  // A list entry whose local file vanished.
  {
    auto item = std::make_unique<PlayItem>();
    item->fileURI_ = dir.path() + "/gone.mp3";
    item->title_ = "gone.mp3";
    item->status_ = PlayItem::kStatusNormal;
    db.addMusicItem(std::move(item));
    list().queue().loadFromStore();
  }
  ASSERT_EQ(list().rowCount(), 1);
  QTest::mouseDClick(window->listPanel()->view()->viewport(), Qt::LeftButton, {}, rowCentre(0));
  ASSERT_TRUE(waitFor([&] { return !dialogs->messages.empty(); }, 5000));
  EXPECT_EQ(dialogs->messages.back(), core::texts::kFileMissing);
  EXPECT_EQ(list().rowCount(), 1);

  // A song the service refuses to stream.
  dialogs->messages.clear();
  core().addMusicFromWeb("30000008", false);  // no licence
  ASSERT_EQ(list().rowCount(), 2);
  QTest::mouseDClick(window->listPanel()->view()->viewport(), Qt::LeftButton, {}, rowCentre(1));
  ASSERT_TRUE(waitFor([&] { return !dialogs->messages.empty(); }, 10000));
  EXPECT_FALSE(window->host()->player().isPlaying(list().itemAt(1)));
  EXPECT_EQ(list().rowCount(), 2);

  // A forwarded command line that is no file, longer than the buffer and without its end mark.
  dialogs->messages.clear();
  std::string junk(400, '\xb0');
  platform::CopyData cds{COPYDATA_OPEN_FILE, static_cast<std::uint32_t>(junk.size()), junk.data()};
  window->handleMessage(platform::WM_COPYDATA, 0, reinterpret_cast<platform::LPARAM>(&cds));
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(dialogs->messages[0], core::texts::kFileMissing);
  EXPECT_EQ(list().rowCount(), 2);
}

TEST_F(WindowTest, ASinkThatDisappearsWhilePlayingStopsTheSongCleanly) {
  ASSERT_TRUE(pulse_->addSink("spare"));
  ASSERT_TRUE(pulse_->setDefault("spare"));
  open();
  signIn();
  core().addMusicFromWeb("30000001", false);
  PlayItem* song = list().itemAt(0);
  window->OnCommand(player::cmd::kPlayPause);
  ASSERT_TRUE(waitFor([&] { return window->host()->player().isPlaying(song); }, 10000));
  ASSERT_TRUE(waitFor([&] { return window->column()->elapsedText() != QStringLiteral("00:00"); }, 5000));
  ASSERT_TRUE(pulse_->removeSink("spare"));
  // The song goes on on the remaining sink, or stops with idle controls: never a hang or a crash.
  QTest::qWait(1500);
  const bool playing = window->host()->player().isPlaying(song);
  if (!playing) {
    EXPECT_EQ(window->column()->playButton()->accessibleName(), QStringLiteral("재생"));
  }
  EXPECT_EQ(list().rowCount(), 1);
  pulse_->setDefault("nullout");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
