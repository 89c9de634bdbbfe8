// The video side of the real window: videos handed over by a page go into the video list and play
// in the video window through the video player, with their reports; the video decisions stop an
// adult-only video for a member who has not confirmed their age.
#include "ui/video/video_window.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include "app/channels/monitor_channel.h"
#include "app/player/player_column.h"
#include "app/player/video_windows.h"
#include "app/window/window_fixture.h"
#include "audio/engine/local_player.h"
#include "media/videoplayer/dshow_player.h"
#include "service/fault_plan.h"
#include "settings/global.h"
#include "store/cppsqlite3_db.h"
#include "store/store_startup.h"
#include "support/session_bus.h"
#include "ui/menus/player_menus.h"
#include "ui/skin/glyphs.h"
#include "ui/widgets/skin_button.h"
#include "ui/widgets/skin_edit.h"

namespace windowtest {
namespace {

// This binary's private session bus (made in main, before anything asks for the session bus).
testsupport::SessionBus* sessionBus = nullptr;

class VideoWindowTest : public WindowFixture {
protected:
  void open() {
    player::PlayerSlots seams;
    player::attachVideoWindows(seams, loop, [this] { return window.get(); });
    openWith(seams);
  }
  int logCount(const std::string& s) const {
    const std::string all = logText();
    int n = 0;
    for (auto at = all.find(s); at != std::string::npos; at = all.find(s, at + 1)) ++n;
    return n;
  }
  // The same pipeline goes on drawing: its picture count grows past `from` (a new pipeline would
  // count from 0 again).
  static bool keepsDrawing(int from) {
    return waitFor([&] { return media::DShowPlayer::instance().framesRendered() >= from + 5; }, 8000);
  }
};

TEST_F(VideoWindowTest, AVideoPlaysDockedDetachesAndAttachesBackWithoutARestart) {
  open();
  signIn();
  ASSERT_NE(window->videoArea(), nullptr) << "the window places the video area from its slot";
  window->addVideosFromWeb("49000001", true);
  media::DShowPlayer& player = media::DShowPlayer::instance();
  ASSERT_TRUE(waitFor([&] { return player.opened(); }, 20000)) << logText();
  auto* dock = qobject_cast<ui::video::ZemyoMusicVideoWnd*>(window->videoArea());
  ASSERT_NE(dock, nullptr);
  ui::video::ZemyoMusicVideoView* view = dock->view();
  ASSERT_NE(view, nullptr) << "the video starts docked in the main window";
  EXPECT_TRUE(window->videoAreaShown());
  EXPECT_TRUE(dock->isVisible());
  EXPECT_TRUE(view->isVisibleTo(window.get()));
  EXPECT_FALSE(view->popupMode());
  ASSERT_TRUE(keepsDrawing(0)) << logText();
  EXPECT_TRUE(waitFor([&] { return view->picture()->framesPainted() > 0; }, 5000)) << "pictures reach the docked view";
  // The video is four seconds long: each move is checked while it plays, then it waits paused.
  auto* playPause = view->controller()->button(ui::video::ZemyoMusicVideoController::PlayPause);
  auto togglePlay = [&] { QTest::mouseClick(playPause, Qt::LeftButton); };

  // Detach while playing: the same view moves into the detached window and the video plays on.
  QTest::mouseClick(view->button(ui::video::ZemyoMusicVideoView::Detach), Qt::LeftButton);
  auto* popup = qobject_cast<ui::video::VideoPopupWnd*>(view->window());
  ASSERT_NE(popup, nullptr) << "the view lives in the detached window";
  EXPECT_TRUE(popup->isVisible());
  EXPECT_TRUE(view->popupMode());
  EXPECT_EQ(dock->view(), nullptr);
  EXPECT_FALSE(window->videoAreaShown());
  EXPECT_FALSE(dock->isVisible()) << "the catalogue is back in the main window";
  const int painted = view->picture()->framesPainted();
  ASSERT_TRUE(keepsDrawing(player.framesRendered())) << logText();
  EXPECT_TRUE(waitFor([&] { return view->picture()->framesPainted() > painted; }, 5000));
  togglePlay();
  EXPECT_TRUE(player.paused());
  ASSERT_TRUE(popup->button(ui::video::VideoPopupWnd::Attach)->isVisible());

  // Attach back: the view returns to the main window's video area, still the same playback.
  QTest::mouseClick(popup->button(ui::video::VideoPopupWnd::Attach), Qt::LeftButton);
  EXPECT_EQ(dock->view(), view);
  EXPECT_EQ(view->window(), window.get());
  EXPECT_FALSE(popup->isVisible());
  EXPECT_TRUE(window->videoAreaShown());
  EXPECT_TRUE(dock->isVisible());
  EXPECT_FALSE(view->popupMode());
  togglePlay();
  EXPECT_FALSE(player.paused());
  ASSERT_TRUE(keepsDrawing(player.framesRendered())) << logText();
  EXPECT_TRUE(player.opened());

  // The compact modes have no video area: the playing video goes on in the detached window.
  window->setMode(CZemyoMusicDlg::Mini);
  EXPECT_EQ(view->window(), popup);
  EXPECT_TRUE(popup->isVisible());
  ASSERT_TRUE(keepsDrawing(player.framesRendered())) << logText();
  togglePlay();
  // Attaching back from there opens the window up to the normal mode.
  QTest::mouseClick(popup->button(ui::video::VideoPopupWnd::Attach), Qt::LeftButton);
  EXPECT_EQ(window->mode(), CZemyoMusicDlg::Normal);
  EXPECT_TRUE(dock->isVisible());
  EXPECT_EQ(dock->view(), view);
  EXPECT_EQ(logCount("DShowPlayer::Start Play success = 1"), 2) << "the first start and one resume, never a restart";

  // Close on the docked view: the video stops and the catalogue comes back.
  QTest::mouseClick(view->button(ui::video::ZemyoMusicVideoView::Close), Qt::LeftButton);
  EXPECT_FALSE(player.opened());
  EXPECT_FALSE(window->videoAreaShown());
  EXPECT_FALSE(dock->isVisible());
}

TEST_F(VideoWindowTest, APageVideoPlaysInTheVideoWindowWithItsReports) {
  open();
  signIn();
  window->addVideosFromWeb("49000001", true);
  media::DShowPlayer& player = media::DShowPlayer::instance();
  ASSERT_TRUE(waitFor([&] { return player.opened(); }, 20000)) << logText();
  ASSERT_EQ(CppSQLite3DB::instance().videoList_.size(), 1u);
  EXPECT_EQ(CppSQLite3DB::instance().videoList_[0]->mediaId_, "49000001");
  EXPECT_TRUE(player.current()->fullPlay_);
  EXPECT_GT(player.current()->nLogSecond_, 0);
  // Pictures reach the window's picture area, and the control bar follows the position.
  ASSERT_TRUE(waitFor([&] { return player.framesRendered() >= 10; }, 10000));
  // The end: the video's three reports in their order.
  const auto paths = flowtest::paths(env.waitForReports(3, 60));
  std::string all;
  for (const auto& p : paths) all += p + " ";
  ASSERT_EQ(paths.size(), 3u) << all << "\n" << logText();
  EXPECT_EQ(paths[0], "/pcplayer/player/jStmCntProc.json");
  EXPECT_EQ(paths[1], "/pcplayer/player/jStmLog.json");
  EXPECT_EQ(paths[2], "/pcplayer/player/jFullStmLog.json");
  window->stopVideo();
  EXPECT_FALSE(player.opened());
}

// A stream whose server never answers keeps the window free: the open waits on a thread of its
// own, and closing the video or opening another cancels it at once; a cancelled open never
// shows its failure.
TEST_F(VideoWindowTest, AStreamThatDoesNotAnswerNeitherHoldsTheWindowNorOutlivesANewerOpen) {
  open();
  signIn();
  service::FaultPlan stall;
  stall.stallSeconds = 8;  // longer than one wait for the head
  stall.times = 2;
  env.service().faults().setRunWide(stall);
  media::DShowPlayer& player = media::DShowPlayer::instance();
  QElapsedTimer t;
  struct Step {
    const char* video;
    bool closeAfter;  // else a newer open follows
  };
  for (const Step& step : {Step{"49000003", true}, Step{"49000004", false}}) {
    t.start();
    window->addVideosFromWeb(step.video, true);
    EXPECT_LT(t.elapsed(), 3000) << step.video << ": the call returns while the stream is silent";
    EXPECT_TRUE(player.opening());
    // The window goes on: a timer of its thread fires while the open waits.
    bool ticked = false;
    QTimer::singleShot(50, [&] { ticked = true; });
    EXPECT_TRUE(waitFor([&] { return ticked; }, 2000));
    EXPECT_FALSE(player.opened());
    t.start();
    if (step.closeAfter) window->stopVideo();
    else window->addVideosFromWeb("49000002", true);  // the stall is used up: this one answers
    EXPECT_LT(t.elapsed(), 3000) << step.video << ": the waiting open is cancelled at once";
  }
  ASSERT_TRUE(waitFor([&] { return player.opened(); }, 20000)) << logText();
  EXPECT_EQ(player.current()->mediaId_, "49000002");
  EXPECT_TRUE(waitFor([&] { return player.framesRendered() > 0; }, 10000));
  EXPECT_TRUE(logHas("UrlSourceDownloader::initialize cancelled")) << logText();
  EXPECT_FALSE(logHas("failed2")) << "no cancelled open tried again\n" << logText();
  const auto& m = dialogs->messages;
  EXPECT_EQ(std::find(m.begin(), m.end(), "비디오 탐색 중 에러가 발생하였습니다.\n다시 재생해주시기 바랍니다."), m.end())
      << "a cancelled open is no failure to tell";
  window->stopVideo();
}

// The video's playback actions go into the monitor channel as a video's ('V'), and the panel's
// play/pause reaches the open video instead of the song player.
TEST_F(VideoWindowTest, ThePanelReachesTheVideoAndItsActionsAreRecordedForTheMonitor) {
  open();
  signIn();
  window->addVideosFromWeb("49000001", true);
  media::DShowPlayer& player = media::DShowPlayer::instance();
  ASSERT_TRUE(waitFor([&] { return player.opened() && !player.paused(); }, 20000)) << logText();
  MonitorChannel monitor;
  ASSERT_TRUE(monitor.open());
  auto last = [&] {
    char kind = 0;
    const std::string text = monitor.lastPlayback(&kind);
    return std::string(1, kind) + text;
  };
  EXPECT_EQ(last(), "V49000001,Play");
  constexpr std::uint32_t kPanelPlayPause = 0x4CC;
  platform::postMessage(window->handle(), kPanelPlayPause, 0, 0);
  ASSERT_TRUE(waitFor([&] { return player.paused(); }, 3000)) << "the panel pauses the video";
  EXPECT_EQ(last(), "V49000001,Pause");
  EXPECT_FALSE(window->host()->player().stream()) << "no song started instead";
  platform::postMessage(window->handle(), kPanelPlayPause, 1, 0);
  ASSERT_TRUE(waitFor([&] { return !player.paused(); }, 3000));
  EXPECT_EQ(last(), "V49000001,Play");
  auto* view = qobject_cast<ui::video::ZemyoMusicVideoWnd*>(window->videoArea())->view();
  ASSERT_NE(view, nullptr);
  emit view->controller()->seekRequested(25);
  EXPECT_EQ(last(), "V49000001,Seek");
  QTest::mouseClick(view->button(ui::video::ZemyoMusicVideoView::Close), Qt::LeftButton);
  EXPECT_EQ(last(), "V49000001,Stop");
  EXPECT_FALSE(player.opened());
  // With no video open the panel's play/pause is the song player's again: the closed video stays
  // closed (the list of songs is empty here, so nothing plays).
  platform::postMessage(window->handle(), kPanelPlayPause, 1, 0);
  QTest::qWait(300);
  EXPECT_FALSE(player.opened() || player.opening());
}

// The desktop's side of the media bus: calls and property reads through a connection of its own,
// and the property changes the player announces.
class MediaBusClient : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kService = "org.mpris.MediaPlayer2.zemyomusic";
  static constexpr const char* kPath = "/org/mpris/MediaPlayer2";
  static constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

  explicit MediaBusClient(const std::string& address)
      : bus_(QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("desktop"))) {
    bus_.connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("PropertiesChanged"), this, SLOT(changed(QString, QVariantMap, QStringList)));
  }
  ~MediaBusClient() override { QDBusConnection::disconnectFromBus(QStringLiteral("desktop")); }
  bool connected() const { return bus_.isConnected(); }

  // The player answers on the window's thread: the wait keeps that thread's events moving.
  QDBusMessage call(const QDBusMessage& message) {
    QDBusPendingCall pending = bus_.asyncCall(message, 5000);
    waitFor([&] { return pending.isFinished(); }, 6000);
    return pending.reply();
  }
  bool invoke(const char* method) {
    return call(QDBusMessage::createMethodCall(kService, kPath, kPlayer, QString::fromLatin1(method)))
               .type() == QDBusMessage::ReplyMessage;
  }
  QVariant property(const char* name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kPlayer) << QString::fromLatin1(name);
    const QDBusMessage reply = call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().at(0).value<QDBusVariant>().variant();
  }
  QString status() { return property("PlaybackStatus").toString(); }
  QVariantMap metadata() { return qdbus_cast<QVariantMap>(property("Metadata")); }

  QStringList announcedTitles, announcedStatus;

 private slots:
  void changed(const QString&, const QVariantMap& properties, const QStringList&) {
    if (properties.contains("PlaybackStatus"))
      announcedStatus << properties.value("PlaybackStatus").toString();
    if (properties.contains("Metadata"))
      announcedTitles
          << qdbus_cast<QVariantMap>(properties.value("Metadata")).value("xesam:title").toString();
  }

 private:
  QDBusConnection bus_;
};

// The desktop's media controls (MPRIS on the session bus) drive an open video as they drive a
// song, and show the video, not the song player's state.
TEST_F(VideoWindowTest, TheDesktopsMediaControlsReachTheOpenVideoAndShowIt) {
  ASSERT_TRUE(sessionBus && sessionBus->running());
  open();
  signIn();
  MediaBusClient desktop(sessionBus->address());
  ASSERT_TRUE(desktop.connected());
  ASSERT_EQ(desktop.status(), "Stopped") << "the player is on the bus";
  window->addVideosFromWeb("49000001,49000003", true);
  media::DShowPlayer& player = media::DShowPlayer::instance();
  ASSERT_TRUE(waitFor([&] { return player.opened() && !player.paused(); }, 20000)) << logText();
  const auto& videos = CppSQLite3DB::instance().videoList_;
  ASSERT_EQ(videos.size(), 2u);
  // The video plays only a few seconds: it is paused before anything is looked at.
  ASSERT_TRUE(desktop.invoke("Pause"));
  EXPECT_TRUE(player.paused());
  EXPECT_EQ(desktop.status(), "Paused");
  QVariantMap meta = desktop.metadata();
  EXPECT_EQ(meta.value("xesam:title").toString(), QString::fromStdString(videos[0]->title_));
  EXPECT_EQ(meta.value("xesam:artist").toStringList(),
            QStringList{QString::fromStdString(videos[0]->artist_)});
  EXPECT_EQ(meta.value("mpris:trackid").value<QDBusObjectPath>().path(),
            "/org/zemyo/video/" + QString::number(videos[0]->dbId_));
  EXPECT_NEAR(meta.value("mpris:length").toLongLong() / 1e6, player.duration() / 1e3, 0.5);
  EXPECT_TRUE(meta.value("mpris:artUrl").toString().startsWith("https://"));

  ASSERT_TRUE(desktop.invoke("Play"));
  EXPECT_FALSE(player.paused());
  EXPECT_EQ(desktop.status(), "Playing");
  ASSERT_TRUE(desktop.invoke("PlayPause"));
  EXPECT_TRUE(player.paused());
  EXPECT_FALSE(window->host()->player().stream()) << "no song started instead";

  // Next: the list's second video opens and plays, and the desktop is told.
  ASSERT_TRUE(desktop.invoke("Next"));
  ASSERT_TRUE(
      waitFor([&] { return player.opened() && player.current() == videos[1] && !player.paused(); }, 20000))
      << logText();
  EXPECT_EQ(desktop.status(), "Playing");
  EXPECT_EQ(desktop.metadata().value("xesam:title").toString(), QString::fromStdString(videos[1]->title_));
  EXPECT_TRUE(waitFor([&] { return desktop.property("Position").toLongLong() > 0; }, 5000))
      << "the video's position";
  // The window may hear of the end from the last picture shown before the pipeline has stopped:
  // from then on the video has stopped for the desktop too.
  ASSERT_FALSE(player.ended());
  platform::postMessage(player.mainWindow(), media::UM_VIDEO_POSITION, player.duration(), player.duration());
  EXPECT_TRUE(waitFor([&] { return desktop.status() == "Stopped"; }, 3000)) << desktop.status().toStdString();
  // The list's last video plays to its end: it has stopped, not paused.
  ASSERT_TRUE(waitFor([&] { return player.ended(); }, 20000)) << logText();
  EXPECT_TRUE(waitFor([&] { return desktop.status() == "Stopped"; }, 3000)) << desktop.status().toStdString();
  ASSERT_TRUE(desktop.invoke("Stop"));
  EXPECT_FALSE(player.opened() || player.opening());
  EXPECT_EQ(desktop.status(), "Stopped");
  EXPECT_TRUE(desktop.metadata().isEmpty());
  EXPECT_FALSE(window->host()->player().stream());

  // What a panel applet hears without asking: each video's title and the state changes.
  QTest::qWait(100);
  EXPECT_TRUE(desktop.announcedTitles.contains(QString::fromStdString(videos[0]->title_)))
      << desktop.announcedTitles.join("|").toStdString();
  EXPECT_TRUE(desktop.announcedTitles.contains(QString::fromStdString(videos[1]->title_)));
  EXPECT_EQ(desktop.announcedStatus.value(desktop.announcedStatus.size() - 1), "Stopped");
  EXPECT_TRUE(desktop.announcedStatus.contains("Paused"));
}

// A video row shows its picture; its menu opens the song, album and artist pages of the video
// and removes it.
TEST_F(VideoWindowTest, AVideoRowsMenuShowsItsPagesAndRemovesIt) {
  player::PlayerSlots seams;
  player::attachVideoWindows(seams, loop, [this] { return window.get(); });
  auto& db = CppSQLite3DB::instance();
  openWith(seams);
  window->addVideosFromWeb("49000001,49000003", false);
  ASSERT_EQ(db.videoList_.size(), 2u);
  auto* list = window->videoArea()->findChild<QListWidget*>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2);
  // The rows get their pictures from the service's image host, fetched off the window's thread.
  EXPECT_TRUE(waitFor([&] { return !list->item(0)->icon().isNull() && !list->item(1)->icon().isNull(); }, 10000))
      << logText();
  auto menuCommand = [&](int row, int number) {
    const QPoint at = list->visualItemRect(list->item(row)).center();
    emit list->customContextMenuRequested(at);
    auto* menu = list->findChild<ui::menus::PopupMenu*>();
    ASSERT_NE(menu, nullptr);
    emit menu->command(number);
    menu->close();
    delete menu;
  };
  PlayItem* second = db.videoList_[1];
  menuCommand(1, 1353);  // 아티스트 정보
  EXPECT_TRUE(logHas("callScript 07 " + second->artistId_)) << logText();
  menuCommand(0, 1354);  // 삭제
  ASSERT_EQ(db.videoList_.size(), 1u);
  EXPECT_EQ(db.videoList_[0], second);
  EXPECT_EQ(list->count(), 1);
}

// The search field narrows the video list by title or artist, in any letter case; a search
// without result says so in the list itself.
TEST_F(VideoWindowTest, TheVideoListIsNarrowedByTheSearchField) {
  open();
  window->addVideosFromWeb("49000001,49000003,49000007", false);
  auto* list = window->videoArea()->findChild<QListWidget*>();
  auto* search = window->videoArea()->findChild<ui::SkinEdit*>();
  ASSERT_NE(list, nullptr);
  ASSERT_NE(search, nullptr);
  auto rows = [&] {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text().section('\n', 0, 0);
    return texts;
  };
  struct Case {
    const char* typed;
    QStringList shown;
  } cases[] = {
      {"", {"Test video", "Test video without sound", "Test video, 720p"}},
      {"SOUND", {"Test video without sound"}},
      {"  720P ", {"Test video, 720p"}},
      {"없는 제목", {"검색 결과가 없습니다."}},
  };
  for (const auto& c : cases) {
    search->setText(QString::fromUtf8(c.typed));
    EXPECT_EQ(rows(), c.shown) << c.typed;
  }
  // A cleared search shows every row again.
  search->clear();
  EXPECT_EQ(list->count(), 3);
}

// The rows' pictures outlive the run: the picture's address and the fetched still and thumbnail
// are written to the video list's rows, so the next start shows them without the image host; a
// row an earlier version stored without an address learns it when its video is fetched again.
TEST_F(VideoWindowTest, VideoRowPicturesAreStoredAndShownAfterARestart) {
  const std::string file = dir.file("zemyomusic.dat");
  auto column = [&](const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out = "<none>";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(stmt, 0);
      out = text ? reinterpret_cast<const char*>(text) : "<null>";
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
  };
  auto restart = [&](player::PlayerSlots& seams) {
    window.reset();
    seams = {};
    QApplication::processEvents();
    CppSQLite3DB::instance().close();
    ASSERT_TRUE(store::openOrRecover(CppSQLite3DB::instance(), file, nullptr));
    player::attachVideoWindows(seams, loop, [this] { return window.get(); });
    openWith(seams);
  };
  auto listed = [&] { return window->videoArea()->findChild<QListWidget*>(); };
  const char* const stored =
      "select count(*) from TB_VideoList where AlbumURI like 'https://%' and AlbumType=1 and "
      "length(AlbumImage)>0 and length(AlbumThumb)>0 and MediaId=";

  player::PlayerSlots seams;
  player::attachVideoWindows(seams, loop, [this] { return window.get(); });
  openWith(seams);
  window->addVideosFromWeb("49000001", false);
  ASSERT_TRUE(waitFor([&] { return column(std::string(stored) + "'49000001'") == "1"; }, 10000)) << logText();
  EXPECT_FALSE(listed()->item(0)->icon().isNull());

  // An earlier version's row: no address, no picture.
  restart(seams);
  CppSQLite3DB& db = CppSQLite3DB::instance();
  ASSERT_EQ(db.videoList_.size(), 1u);
  ASSERT_TRUE(db.videoList_[0]->hasImage()) << "the still and thumbnail are read back with the row";
  EXPECT_EQ(db.videoList_[0]->albumThumb_.width, PlayItem::kVideoThumbWidth);
  db.runNarrowStatement(
      "INSERT INTO TB_VideoList (User_Id,MediaId,Type,Status,OrderNo,AlbumId,AlbumType,AlbumColor,AlbumName,"
      "AlbumURI,AlbumThumb,AlbumImage,Title,ArtistId,Artist,CDNo,TrackNo,Lylics,RealLylics,TotalTime,WebURI,"
      "FileURI,AdultYN,SongId,Song,CreateDate,UpdateDate) VALUES "
      "(1,'49000003',0,10,2,'',0,6774621,'',NULL,NULL,"
      "NULL,'older "
      "row','','','','',NULL,NULL,4,'','',0,'','',datetime('now','localtime'),datetime('now','localtime'));");

  // The next start: the stored picture shows at once (the image host is not asked for it), and
  // the older row gets its address and picture when its video comes from the page again.
  restart(seams);
  ASSERT_EQ(db.videoList_.size(), 2u);
  EXPECT_EQ(db.videoList_[1]->albumURI_, "");
  window->addVideosFromWeb("49000003", false);
  ASSERT_EQ(listed()->count(), 2);
  EXPECT_FALSE(listed()->item(0)->icon().isNull()) << "the stored thumbnail, before any fetch could answer";
  EXPECT_NE(column("select AlbumURI from TB_VideoList where MediaId='49000003'").find("https://"),
            std::string::npos);
  ASSERT_TRUE(waitFor([&] { return column(std::string(stored) + "'49000003'") == "1"; }, 10000)) << logText();
  EXPECT_TRUE(waitFor([&] { return !listed()->item(1)->icon().isNull(); }, 5000));
}

// The artist's related videos show with their pictures and lengths, and one taken into the list
// keeps its length and audience.
TEST_F(VideoWindowTest, ARelatedVideoShowsItsPictureAndLengthAndKeepsThemInTheList) {
  open();
  window->addVideosFromWeb("49000001", false);
  auto lists = window->videoArea()->findChildren<QListWidget*>();
  ASSERT_EQ(lists.size(), 2);
  QListWidget* list = lists[0];
  QListWidget* related = lists[1];
  list->setCurrentRow(0);
  auto* relatedButton = window->videoArea()->findChild<ui::SkinButton*>("relatedButton");
  ASSERT_NE(relatedButton, nullptr);
  QTest::mouseClick(relatedButton, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return related->count() > 1; }, 10000)) << logText();
  int adultRow = -1;
  for (int i = 0; i < related->count(); ++i)
    if (related->item(i)->text().startsWith("Test video, adult only\n")) adultRow = i;
  ASSERT_GE(adultRow, 0);
  EXPECT_TRUE(related->item(adultRow)->text().endsWith("00:04"))
      << related->item(adultRow)->text().toStdString();
  EXPECT_TRUE(waitFor([&] { return !related->item(adultRow)->icon().isNull(); }, 10000)) << logText();

  emit related->itemDoubleClicked(related->item(adultRow));
  auto& db = CppSQLite3DB::instance();
  ASSERT_TRUE(waitFor([&] { return db.videoList_.size() == 2; }, 5000));
  const PlayItem* added = db.videoList_[1];
  EXPECT_EQ(added->mediaId_, "49000005");
  EXPECT_EQ(added->totalTime_, 4);
  EXPECT_EQ(added->adultYN_, PlayItem::kAdultOnly);
  EXPECT_EQ(list->count(), 2);
  EXPECT_TRUE(list->item(1)->text().endsWith("00:04"));
}

// Repeat and shuffle are one setting for songs and videos: the video bar's buttons change the
// song player's, and each bar shows what the other chose.
TEST_F(VideoWindowTest, RepeatAndShuffleAreSharedWithTheSongPlayer) {
  open();
  window->addVideosFromWeb("49000001", false);
  auto* view = qobject_cast<ui::video::ZemyoMusicVideoWnd*>(window->videoArea())->view();
  ASSERT_NE(view, nullptr);
  using C = ui::video::ZemyoMusicVideoController;
  auto* videoRepeat = view->controller()->button(C::Repeat);
  auto* songRepeat = window->column()->repeatButton();
  const struct {
    int mode;
    ui::skin::Glyph glyph;
    const char* tip;
  } cycle[] = {{Global::RepeatAll, ui::skin::Glyph::RepeatAll, "순서대로 반복재생"},
               {Global::RepeatSingle, ui::skin::Glyph::RepeatOne, "현재곡을 반복재생"},
               {Global::RepeatNone, ui::skin::Glyph::RepeatOff, "순서대로 재생"}};
  ASSERT_EQ(Global::instance().repeat_, Global::RepeatNone);
  for (const auto& step : cycle) {
    QTest::mouseClick(videoRepeat, Qt::LeftButton);
    EXPECT_EQ(Global::instance().repeat_, step.mode);
    EXPECT_EQ(window->playList().queue().repeat(), step.mode) << "the song queue plays by it";
    EXPECT_EQ(songRepeat->glyph(), step.glyph) << "the song player shows it";
    EXPECT_EQ(videoRepeat->glyph(), step.glyph);
    EXPECT_EQ(videoRepeat->toolTip(), QString::fromUtf8(step.tip));
  }
  // The other way: the song player's button, and the shuffle of both.
  QTest::mouseClick(songRepeat, Qt::LeftButton);
  EXPECT_EQ(videoRepeat->glyph(), ui::skin::Glyph::RepeatAll);
  QTest::mouseClick(view->controller()->button(C::Shuffle), Qt::LeftButton);
  EXPECT_TRUE(Global::instance().random_);
  EXPECT_TRUE(window->playList().queue().shuffle());
  EXPECT_TRUE(window->column()->shuffleButton()->isFixed());
  QTest::mouseClick(window->column()->shuffleButton(), Qt::LeftButton);
  EXPECT_FALSE(view->controller()->button(C::Shuffle)->isFixed());
  EXPECT_EQ(view->controller()->button(C::Shuffle)->toolTip(), QStringLiteral("셔플재생OFF"));
}

TEST_F(VideoWindowTest, AnAdultOnlyVideoAsksAGuestToSignInAndIsNotOpened) {
  open();
  window->addVideosFromWeb("49000005", true);
  EXPECT_FALSE(media::DShowPlayer::instance().opened());
  ASSERT_EQ(CppSQLite3DB::instance().videoList_.size(), 1u) << "the video is listed all the same";
  const auto& m = dialogs->messages;
  EXPECT_NE(std::find(m.begin(), m.end(), "청소년 이용제한 음원으로 로그인 후 이용이 가능합니다."), m.end());
  EXPECT_EQ(m.back(), "<login>") << "choosing 로그인 opens the sign-in dialog";
}

}  // namespace
}  // namespace windowtest

int main(int argc, char** argv) {
  testsupport::SessionBus bus;
  windowtest::sessionBus = &bus;
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#include "video_window_test.moc"
