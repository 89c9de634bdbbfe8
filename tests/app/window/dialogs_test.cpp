// The player's own dialogs and views in the real main window (QTest offscreen, the reference
// service, a PulseAudio null sink): each command opens its dialog once, the equaliser changes the
// sound of the playing song, the lyrics follow the song and a double-click seeks, the sound output
// panel lists the server's devices, the now-playing announcement follows its setting.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

#include "app/core/engine_host.h"
#include "app/core/window_messages.h"
#include "app/player/command_ids.h"
#include "app/player/lyrics_feed.h"
#include "app/player/player_column.h"
#include "app/player/player_slots.h"
#include "app/player/qt_message_loop.h"
#include "app/player/sound_panel.h"
#include "audio/engine/audio_volume.h"
#include "audio/engine/local_player.h"
#include "store/play_item.h"
#include "ui/dialogs/device_volume.h"
#include "ui/dialogs/eq_dlg.h"
#include "ui/dialogs/info_dialogs.h"
#include "ui/lyrics/lyrics_viewer.h"
#include "ui/notify/inner_toast.h"
#include "ui/notify/toast_notifier.h"
#include "ui/sendlog/send_log_texts.h"
#include "ui/widgets/skin_button.h"
#include "app/window/window_fixture.h"

namespace {

using windowtest::waitFor;

class DialogsTest : public windowtest::WindowFixture {
protected:
  void SetUp() override {
    WindowFixture::SetUp();
    startup.paths.logFile = dir.file("test.log");
    startup.version = "1.0.3.7";
    auto& g = Global::instance();
    g.eqMode_ = 0;
    g.eqPrevMode_ = 0;
    g.eqPreset_ = {};
    g.showAlarm_ = true;
    g.desktopNotification_ = false;
  }
  // The window with the player's own views and dialogs, as the program fills its seams.
  void open() {
    player::PlayerSlots seams;
    player::fillPlayerSlots(seams, startup);
    openWith(seams);
  }

  // Runs `command` and, once its modal dialog is up, `inside` with it; then closes it if still
  // open. The class of the dialog that opened ("" when none did).
  QString runDialog(int command, const std::function<void(QWidget*)>& inside = {}) {
    QString opened;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !opened.isEmpty()) return;
      opened = QString::fromLatin1(modal->metaObject()->className());
      if (inside) inside(modal);
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    poll.start();
    window->OnCommand(command);
    return opened;
  }

  // The level (RMS of the left channel, 0..1) of what reaches the null sink during `ms`.
  double sinkLevel(int ms) {
    const std::string cmd =
        "timeout " + std::to_string(ms / 1000.0) + " parec -s '" + pulse_->server() +
        "' --device=nullout.monitor --format=s16le --rate=44100 --channels=2 --raw 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::vector<std::int16_t> pcm(size_t(44100) * 2 * size_t(ms) / 1000 + 4096);
    const size_t got = std::fread(pcm.data(), sizeof(std::int16_t), pcm.size(), p);
    ::pclose(p);
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i + 1 < got; i += 2, ++n) sum += double(pcm[i]) * pcm[i];
    return n ? std::sqrt(sum / double(n)) / 32768.0 : -1;
  }

  PlayItem* playSong(const char* id) {
    signIn();
    core().addMusicFromWeb(id, false);
    PlayItem* song = list().itemAt(list().rowCount() - 1);
    list().queue().selectItem(song);
    window->OnCommand(player::cmd::kPlayChosen);
    EXPECT_TRUE(waitFor([&] { return window->host()->player().isPlaying(song); }, 10000));
    EXPECT_TRUE(waitFor([&] { return window->column()->elapsedText() != QStringLiteral("00:00"); }, 8000));
    return song;
  }
};

TEST_F(DialogsTest, EachCommandOpensItsDialogOnce) {
  open();
  PlayItem* song = playSong("30000002");
  struct Case {
    int command;
    const char* dialog;
  } cases[] = {
      {player::cmd::kEqualiser, "CEQDlg"},    {player::cmd::kMenuEqualiser, "CEQDlg"},
      {player::cmd::kSettings, "CSetupDlg"},  {player::cmd::kScreenSettings, "CScreenDlg"},
      {player::cmd::kVersion, "CVersionDlg"}, {player::cmd::kCopyright, "CRightDlg"},
      {player::cmd::kSendLog, "CSendLogDlg"}, {player::cmd::kAlbumPicture, "CAlbumImageDlg"},
  };
  for (const auto& c : cases) {
    int nested = 0;
    const QString opened = runDialog(c.command, [&](QWidget* dialog) {
      // The same command again (from the tray menu, under the modal dialog) opens no second one.
      window->OnCommand(c.command);
      nested = QApplication::activeModalWidget() == dialog ? 0 : 1;
      if (auto* picture = qobject_cast<CAlbumImageDlg*>(dialog)) {
        EXPECT_EQ(picture->header(), QString::fromStdString(song->title_ + " - " + song->artist_));
        EXPECT_TRUE(waitFor([&] { return picture->hasPicture(); }, 8000))
            << "the album picture never arrived";
      }
      if (auto* version = qobject_cast<CVersionDlg*>(dialog)) {
        EXPECT_TRUE(version->lines().join('\n').contains(QStringLiteral("1.0.3.7")));
        EXPECT_EQ(version->installLink(), nullptr) << "no newer version was announced";
      }
    });
    EXPECT_EQ(opened, QLatin1String(c.dialog)) << c.command;
    EXPECT_EQ(nested, 0) << c.command;
  }
  // Without a log file the send-log command says so in the player's own message dialog.
  std::remove(startup.paths.logFile.c_str());
  vexil::Log::instance().setEnabledFlag(nullptr);
  dialogs->messages.clear();
  EXPECT_EQ(runDialog(player::cmd::kSendLog), QString());
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(dialogs->messages[0], send_log_texts::kNoLogFile);
}

// A newer version announced by the start-up check is what the version dialog offers.
TEST_F(DialogsTest, TheVersionDialogOffersTheVersionTheUpdateCheckAnnounced) {
  open();
  window->setLatestVersion("1.0.4.0");
  QString link;
  EXPECT_EQ(runDialog(player::cmd::kVersion,
                      [&](QWidget* dialog) {
                        auto* version = qobject_cast<CVersionDlg*>(dialog);
                        ASSERT_NE(version, nullptr);
                        ASSERT_NE(version->installLink(), nullptr);
                        link = version->installLink()->text();
                      }),
            QStringLiteral("CVersionDlg"));
  EXPECT_EQ(link, QStringLiteral("최신 버전 설치(ver 1.0.4.0) >"));
}

// The version dialog's install link: with an updater beside the player, the window names it and
// ends (the program starts it once the player is gone, so its restart finds no player running); an
// updater that cannot run is reported and the player stays.
TEST_F(DialogsTest, InstallingTheNewestVersionHandsOverToTheUpdaterAndEndsThePlayer) {
  open();
  QStringList wanted;
  QObject::connect(window.get(), &CZemyoMusicDlg::updaterWanted, [&](const QString& p) { wanted << p; });
  window->post(core::UM_START_UPDATER, 0, 0);
  ASSERT_TRUE(waitFor([&] { return !dialogs->messages.empty(); }, 5000));
  EXPECT_EQ(dialogs->messages.back(), "zemyomusicupgrade.exe 구동에 실패하였습니다.(2)");
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(wanted.isEmpty());

  const std::string updater = dir.file("zemyomusicupgrade");
  dir.write("zemyomusicupgrade", "#!/bin/sh\nexit 0\n");
  ::chmod(updater.c_str(), 0755);
  window->post(core::UM_START_UPDATER, 0, 0);
  EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }, 5000)) << "the player did not end";
  EXPECT_EQ(wanted, QStringList{QString::fromStdString(updater)});
}

// With an empty list, next, previous and delete answer with in-window notices that fade by
// themselves (a press repeated meanwhile adds none); no dialog waits for the member.
TEST_F(DialogsTest, NothingToPlayOrChooseIsAnInWindowNotice) {
  open();
  dialogs->messages.clear();
  NoticeBoard::instance().clearAll();
  for (int command : {player::cmd::kNext, player::cmd::kNext, player::cmd::kPrevious, player::cmd::kDelete})
    window->OnCommand(command);
  std::vector<std::string> shown;
  for (auto* notice : NoticeBoard::instance().notices()) shown.push_back(notice->firstLine().toStdString());
  EXPECT_EQ(shown, (std::vector<std::string>{"다음 재생할 곡이 없습니다.", "이전 재생할 곡이 없습니다.",
                                             "곡을 선택해 주세요."}));
  EXPECT_TRUE(dialogs->messages.empty()) << dialogs->messages.front();
  NoticeBoard::instance().clearAll();
}

TEST_F(DialogsTest, TheSoundOutputPanelShowsTheVolumeAndTheServersDevices) {
  ASSERT_TRUE(pulse_->addSink("spare"));
  open();
  window->host()->volume().setVolume(35, audio::AudioVolume::Origin::Settings);
  window->OnCommand(player::cmd::kSoundOutput);
  auto* panel = window->findChild<player::SoundPanel*>();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->volumeDisplay()->percentText(), QStringLiteral("35%"));
  ASSERT_TRUE(waitFor([&] { return panel->devices()->devices().size() == 2; }, 5000));
  auto defaultName = [&] {
    for (const auto& d : panel->devices()->devices())
      if (d.isDefault) return d.name;
    return QString();
  };
  EXPECT_EQ(defaultName(), QStringLiteral("nullout"));
  // A new default on the server shows without the member doing anything.
  ASSERT_TRUE(pulse_->setDefault("spare"));
  EXPECT_TRUE(waitFor([&] { return defaultName() == QStringLiteral("spare"); }, 5000));
  // Muting in the panel mutes the player, shows on the window's button and is saved.
  panel->volumeDisplay()->muteButton()->click();
  EXPECT_TRUE(window->host()->volume().muted());
  EXPECT_EQ(panel->volumeDisplay()->percentText(), QStringLiteral("0%"));
  QApplication::processEvents();
  EXPECT_EQ(window->column()->muteButton()->accessibleName(), QStringLiteral("음소거 해제"));
  std::ifstream ini(dir.file("zemyomusic.ini"));
  const std::string text((std::istreambuf_iterator<char>(ini)), {});
  EXPECT_NE(text.find("Mute=true"), std::string::npos) << text;
  // The window's own mute button lands in the file as well.
  window->OnCommand(player::cmd::kMute);
  EXPECT_FALSE(window->host()->volume().muted());
  std::ifstream again(dir.file("zemyomusic.ini"));
  const std::string after((std::istreambuf_iterator<char>(again)), {});
  EXPECT_NE(after.find("Mute=false"), std::string::npos) << after;
  panel->close();
  pulse_->setDefault("nullout");
  pulse_->removeSink("spare");
}

TEST_F(DialogsTest, TheEqualiserChangesTheSoundOfThePlayingSongAndOkKeepsIt) {
  Global::instance().showAlarm_ = false;
  open();
  playSong("30000028");  // "Long Road", 312 s
  // The setting is off: no now-playing card.
  EXPECT_EQ(ToastNotifier::announcedItem(), nullptr);
  const double flat = sinkLevel(1200);
  ASSERT_GT(flat, 0.005) << "nothing audible reached the sink";
  double cut = -1;
  runDialog(player::cmd::kEqualiser, [&](QWidget* dialog) {
    auto* eq = qobject_cast<CEQDlg*>(dialog);
    ASSERT_NE(eq, nullptr);
    eq->switchOn();
    for (int band = 0; band < 10; ++band) eq->moveBand(band, -12);
    QTest::qWait(900);  // what the server had queued before the change plays out
    cut = sinkLevel(1200);
    eq->okButton()->click();
  });
  // -10 dB on every band: about a third of the level.
  EXPECT_LT(cut, flat * 0.6) << "flat " << flat << ", cut " << cut;
  EXPECT_GT(cut, 0.0);
  const auto& g = Global::instance();
  EXPECT_EQ(g.eqMode_, 1);
  std::ifstream ini(dir.file("zemyomusic.ini"));
  const std::string text((std::istreambuf_iterator<char>(ini)), {});
  EXPECT_NE(text.find("-12,-12,-12"), std::string::npos) << text;
}

TEST_F(DialogsTest, TheLyricsFollowThePlayingSongAndADoubleClickSeeks) {
  open();
  window->OnCommand(player::cmd::kShowLyrics);
  auto* viewer = qobject_cast<LyricsViewer*>(window->lyricsView());
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  QSignalSpy positions(window.get(), &CZemyoMusicDlg::positionReported);
  PlayItem* song = playSong("30000003");  // "Paper Boats", 45 s, a line every 4 s from 2 s
  // The card announces the song.
  EXPECT_EQ(ToastNotifier::announcedItem(), song);
  ASSERT_TRUE(waitFor([&] { return viewer->synchronised() && !viewer->rows().empty(); }, 8000))
      << "the synchronised lyrics never arrived";
  auto lit = [&] {
    for (const auto& r : viewer->rows())
      if (r.highlighted) return r.time;
    return -1;
  };
  // The lit line is the one due at the last reported position (half a second early): never a
  // later one, never one whose successor is already due.
  auto litMatchesThePosition = [&] {
    const int ms = positions.last().at(0).toInt() * 1000;
    return lit() <= ms + 1000 + LyricsViewer::kLeadMs && lit() + 4000 > ms + LyricsViewer::kLeadMs;
  };
  ASSERT_TRUE(waitFor([&] { return lit() >= 6000; }, 10000)) << "the highlight stayed at " << lit();
  EXPECT_TRUE(litMatchesThePosition()) << lit() << " at " << positions.last().at(0).toInt();

  // A double-click on the line sung at 30 s jumps there.
  int row = -1;
  for (size_t i = 0; i < viewer->rows().size(); ++i)
    if (viewer->rows()[i].time == 30000) row = int(i);
  ASSERT_GE(row, 0);
  viewer->verticalScrollBar()->setValue(std::max(0, row - 1));
  const QPoint at(
      60, (row - viewer->firstVisibleRow()) * LyricsViewer::kRowHeight + LyricsViewer::kRowHeight / 2);
  QTest::mouseDClick(viewer->viewport(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(waitFor([&] { return !positions.isEmpty() && positions.last().at(0).toInt() >= 29; }, 5000));
  EXPECT_GE(lit(), 30000);

  // Hidden behind the list, the view takes no work; shown again it is where the song is.
  window->OnCommand(player::cmd::kShowList);
  const int litWhenHidden = lit();
  QTest::qWait(4500);
  EXPECT_EQ(lit(), litWhenHidden);
  window->OnCommand(player::cmd::kShowLyrics);
  QApplication::processEvents();
  EXPECT_GT(lit(), litWhenHidden);
  EXPECT_TRUE(litMatchesThePosition()) << lit() << " at " << positions.last().at(0).toInt();
}

TEST(LyricsFeedTest, WhatASongShows) {
  LyricsViewer viewer;
  PlayItem item;
  struct Case {
    const char* what;
    std::string file, real, plain;
    size_t rows;
    bool synchronised;
  } cases[] = {
      {"synchronised", "", R"({"1000":"a","2000":"b, c"})", "x<br>y<br>z", 2, true},
      {"plain only", "", "", "x<br>y<br>z", 3, false},
      {"none", "", "", "", 0, false},
      {"a local file never has lyrics", "/music/a.mp3", R"({"1000":"a"})", "x", 0, false},
  };
  for (const auto& c : cases) {
    item.fileURI_ = c.file;
    item.realLylics_ = c.real;
    item.lylics_ = c.plain;
    player::LyricsFeed::load(viewer, &item);
    EXPECT_EQ(viewer.rows().size(), c.rows) << c.what;
    EXPECT_EQ(viewer.synchronised(), c.synchronised) << c.what;
  }
}

// Messages from other processes that arrive together while the first of them opens a modal dialog
// are delivered by the dialog's loop, not only once it closes (the panel's volume waited for the
// next unrelated message before).
TEST(MessageLoopUnderAModalDialog, TheMessagesBehindTheDialogArriveWhileItIsOpen) {
  struct Handler : platform::MessageHandler {
    std::vector<std::string> seen;
    QDialog* open = nullptr;
    platform::LRESULT handleMessage(std::uint32_t msg, platform::WPARAM, platform::LPARAM) override {
      if (msg == 0x4CB) {
        seen.push_back("dialog opened");
        QDialog dialog;
        open = &dialog;
        // A safety net so a lost message fails the test instead of hanging it.
        QTimer::singleShot(5000, &dialog, &QDialog::reject);
        dialog.exec();
        open = nullptr;
        seen.push_back("dialog closed");
      } else {
        seen.push_back(msg == 0x4CF ? "volume" : "other");
        if (msg == 0x4D0 && open) open->accept();
      }
      return 0;
    }
  } handler;
  QtMessageLoop loop;
  const platform::WindowHandle window = platform::registerWindow(&handler, &loop);
  // One burst from another thread: the drain it schedules starts with the dialog's message.
  std::thread sender([window] {
    for (std::uint32_t msg : {0x4CBu, 0x4CFu, 0x4D0u}) platform::postMessage(window, msg, 0, 0);
  });
  sender.join();
  EXPECT_TRUE(waitFor([&] { return handler.seen.size() == 4; }, 8000));
  EXPECT_EQ(handler.seen, (std::vector<std::string>{"dialog opened", "volume", "other", "dialog closed"}));
  platform::unregisterWindow(window);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
