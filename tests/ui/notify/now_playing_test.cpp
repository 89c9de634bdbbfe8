// The now-playing card and its pop-up, and the desktop's notification service on a private bus.
#include "ui/notify/now_playing.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>

#include "settings/global.h"
#include "store/play_item.h"
#include "support/session_bus.h"
#include "support/temp_dir.h"
#include "ui/notify/music_notification.h"
#include "ui/qt_test_app.h"

namespace {

// Builds a catalogue item whose title is "Title " followed by its id. An empty mediaId stands for
// a local file, and an empty artistId stands for an artist without a page.
PlayItem song(const std::string& mediaId, const std::string& artistId = "A1") {
  PlayItem item;
  item.mediaId_ = mediaId;
  item.title_ = "Title " + mediaId;
  item.artist_ = "Artist & Co";
  item.artistId_ = artistId;
  return item;
}

TEST(MusicNotificationTest, ButtonsAskTheWindowForPagesAndSettings) {
  testsupport::qtApp();
  // Each case gives the card kind (music or video), the item, the button to click and the wParams
  // expected to be posted.
  struct Case {
    const char* name;
    bool music;
    PlayItem item;
    const char* button;
    std::vector<std::uintptr_t> posted;  // wParams of the messages posted, in order
  } cases[] = {
      {"song title", true, song("S1"), "title", {2}},
      {"video title", false, song("V1"), "title", {3}},
      {"artist", true, song("S1"), "artist", {4}},
      {"artist without id", true, song("S1", ""), "artist", {}},
      {"local file title", true, song(""), "title", {}},
      {"settings", true, song("S1"), "settings", {0}},
  };
  for (auto& c : cases) {
    MusicNotification card(c.music, &c.item);
    std::vector<std::uintptr_t> posted;
    QObject::connect(&card, &MusicNotification::postToWindow,
                     [&](std::uint32_t msg, std::uintptr_t w, const PlayItem* item) {
                       // The signal must carry the same pointer the card was built with.
                       EXPECT_EQ(item, &c.item);
                       // The settings button posts one message number, and the title and artist
                       // buttons post another.
                       EXPECT_EQ(msg, std::string(c.button) == "settings" ? 0x469u : 0x48Bu);
                       posted.push_back(w);
                     });
    QAbstractButton* b = std::string(c.button) == "title"    ? card.titleButton()
                         : std::string(c.button) == "artist" ? card.artistButton()
                                                             : card.settingsButton();
    card.show();
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(posted, c.posted) << c.name;
    // The title button is enabled only when the item has a mediaId.
    EXPECT_EQ(card.titleButton()->isEnabled(), !c.item.mediaId_.empty()) << c.name;
  }
  // A card with no item shows placeholder texts and disables its title button.
  MusicNotification empty(true, nullptr);
  EXPECT_EQ(empty.titleButton()->text(), "재생중인 곡이 없습니다.");
  EXPECT_EQ(empty.artistButton()->text(), "아티스트 정보가 없습니다.");
  EXPECT_FALSE(empty.titleButton()->isEnabled());
}

TEST(ToastNotifierTest, GrowsFromTheCornerStaysThenShrinksAwayAndCloses) {
  testsupport::qtApp();
  PlayItem item = song("S1");
  // QPointer turns null once the toast deletes itself, so the checks below can tell whether it
  // still exists.
  QPointer<ToastNotifier> toast = new ToastNotifier(&item);  // deletes itself once closed
  QSignalSpy closed(toast.data(), &ToastNotifier::closed);
  toast->setAnimation(ToastNotifier::GrowHeight);
  toast->setStepInterval(1);  // becomes 2
  toast->setDisplayTime(300);
  toast->show(nullptr, new MusicNotification(true, &item), -1, -1, false);
  // announcedItem holds the item while the toast is up and is null again once it closes.
  EXPECT_EQ(ToastNotifier::announcedItem(), &item);
  const QRect full = toast->finalGeometry();
  EXPECT_EQ(full.size(), QSize(300, 120));
  EXPECT_FALSE(toast->fullyShown());
  EXPECT_LT(toast->height(), 120);
  EXPECT_EQ(toast->width(), 300);
  // The toast starts shorter than 300 by 120 at full width, and its bottom edge stays on the final
  // bottom edge.
  EXPECT_EQ(toast->geometry().bottom(), full.bottom());  // grows upwards from the bottom edge
  QTRY_VERIFY_WITH_TIMEOUT(!toast || toast->fullyShown(), 2000);
  // Geometry is compared only if the toast is still alive and has not closed yet, since the 300 ms
  // display time may already have run out.
  if (toast && closed.isEmpty()) EXPECT_EQ(toast->geometry(), full);
  QTRY_VERIFY_WITH_TIMEOUT(!closed.isEmpty(), 3000);
  EXPECT_EQ(ToastNotifier::announcedItem(), nullptr);
}

TEST(ToastNotifierTest, AGivenPositionIsKeptInsideTheWorkAreaAndModeNoneShowsAtOnce) {
  testsupport::qtApp();
  auto* toast = new ToastNotifier(nullptr);
  toast->setAnimation(ToastNotifier::None);
  toast->setDisplayTime(0);  // stays until closed
  // Coordinates far outside the screen are pulled in, so the toast ends up at the work area's left
  // and bottom edges.
  toast->show(nullptr, new MusicNotification(true, nullptr), -500, 100000, false);
  EXPECT_TRUE(toast->fullyShown());
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(toast->geometry().left(), work.left());
  EXPECT_EQ(toast->geometry().bottom(), work.bottom());
  toast->close();
}

// A stand-in notification service on the private session bus.
using testsupport::SessionBus;

// Only slots marked Q_SCRIPTABLE are exported, so Notify is the only method exposed on the bus. It
// records the replaces id and summary of each call, and answers 41 for a new notification or
// echoes the id it was given.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
  std::vector<uint> replaces;
  std::vector<QString> summaries;
public slots:
  Q_SCRIPTABLE uint Notify(const QString&, uint replacesId, const QString&, const QString& summary, const QString&,
                           const QStringList&, const QVariantMap&, int) {
    replaces.push_back(replacesId);
    summaries.push_back(summary);
    return replacesId ? replacesId : 41;
  }
};

TEST(DesktopNotificationTest, TheCardGoesToTheDesktopOnlyWhileTheWindowIsHiddenAndReplacesTheLastOne) {
  testsupport::qtApp();
  SessionBus bus;
  Global& g = Global::instance();
  g.showAlarm_ = true;
  g.desktopNotification_ = true;
  // Global is a shared singleton: the flags set here are restored at the end of the test.
  NowPlayingAnnouncer announcer;
  QWidget window;  // never shown: hidden to the tray
  PlayItem a = song("S1"), b = song("S2");

  // No notification service on the bus yet: skipped without trouble.
  QSignalSpy answers(&announcer.desktop(), &DesktopNotifier::answered);
  announcer.announce(&a, true, &window);
  // With no service on the bus, `answered` reports false, yet the card is still created.
  ASSERT_TRUE(answers.wait(5000));
  EXPECT_FALSE(answers.takeFirst().at(0).toBool());
  EXPECT_NE(announcer.current(), nullptr);  // the card shows all the same

  QDBusConnection server = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "fake");
  ASSERT_TRUE(server.isConnected());
  FakeNotifications fake;
  ASSERT_TRUE(server.registerObject("/org/freedesktop/Notifications", &fake, QDBusConnection::ExportScriptableSlots));
  ASSERT_TRUE(server.registerService("org.freedesktop.Notifications"));

  announcer.announce(&a, true, &window);
  ASSERT_TRUE(answers.wait(5000));
  announcer.announce(&b, true, &window);
  ASSERT_TRUE(answers.wait(5000));
  // The second call carries id 41, the answer to the first call, so the desktop replaces the
  // earlier notification instead of adding one.
  EXPECT_EQ(fake.replaces, (std::vector<uint>{0, 41}));  // the second replaces the first
  EXPECT_EQ(fake.summaries, (std::vector<QString>{"Title S1", "Title S2"}));

  window.show();  // a visible window shows the card only
  announcer.announce(&a, true, &window);
  g.desktopNotification_ = false;  // and the member may turn the desktop's copy off
  window.hide();
  announcer.announce(&b, true, &window);
  QTest::qWait(200);
  // Neither announcement reached the service, and nothing is left waiting.
  EXPECT_EQ(fake.replaces.size(), 2u);
  EXPECT_EQ(announcer.desktop().pending(), 0);

  g.showAlarm_ = false;  // no card at all
  // Closing the current card and processing events clears it, so the next check can show that no
  // new card was made.
  announcer.current()->close();
  QCoreApplication::processEvents();
  announcer.announce(&a, true, &window);
  EXPECT_EQ(announcer.current(), nullptr);
  g.showAlarm_ = true;
  g.desktopNotification_ = true;
  QDBusConnection::disconnectFromBus("fake");
}

TEST(DeskBandCardTest, TheSameItemIsNotAnnouncedTwiceBesideTheBand) {
  testsupport::qtApp();
  NowPlayingAnnouncer announcer;
  PlayItem a = song("S1"), b = song("S2");
  // Returns true when a card is shown beside the band, and that card uses the Fade mode.
  EXPECT_TRUE(announcer.announceBesideBand(&a, true, nullptr));
  EXPECT_EQ(announcer.current()->mode(), ToastNotifier::Fade);
  // The same item again is refused, while a different item is shown.
  EXPECT_FALSE(announcer.announceBesideBand(&a, true, nullptr));
  EXPECT_TRUE(announcer.announceBesideBand(&b, true, nullptr));
  announcer.current()->close();
  QCoreApplication::processEvents();
  // Once the card is closed, the same item may be announced again.
  EXPECT_TRUE(announcer.announceBesideBand(&b, true, nullptr));  // closed: may be shown again
  announcer.current()->close();
}

}  // namespace

#include "now_playing_test.moc"
