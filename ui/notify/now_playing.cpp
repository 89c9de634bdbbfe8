/*
 * Shows the now-playing card inside a ToastNotifier and, while the window is hidden, also sends a
 * desktop notification. Only one card is kept at a time. current_ is a QPointer, so it becomes
 * null once the toast deletes itself.
 */
#include "ui/notify/now_playing.h"

#include <QWidget>

#include "settings/global.h"
#include "store/play_item.h"
#include "ui/notify/music_notification.h"

NowPlayingAnnouncer::NowPlayingAnnouncer(QObject* parent) : QObject(parent), desktop_(this) {}

// The pointer is null once the toast has closed and deleted itself, so only a card that is still
// open is deleted here.
NowPlayingAnnouncer::~NowPlayingAnnouncer() { delete current_.data(); }

ToastNotifier* NowPlayingAnnouncer::showCard(const PlayItem* item, bool music, QWidget* window, int mode,
                                             bool besideBand) {
  if (current_) current_->close();
  auto* card = new MusicNotification(music, item);
  auto* toast = new ToastNotifier(item);
  connect(card, &MusicNotification::postToWindow, this, &NowPlayingAnnouncer::postToWindow);
  // The connection is queued, so the close button's click handler finishes before the toast, and
  // the card inside it, are deleted.
  connect(card, &MusicNotification::closeRequested, toast, &QWidget::close, Qt::QueuedConnection);
  toast->setAnimation(mode);
  toast->setStepInterval(kStepMs);
  toast->setAlpha(255);
  toast->setDisplayTime(kDisplayMs);
  // show reparents the card into the toast, and -1, -1 lets the toast choose its own corner.
  toast->show(window, card, -1, -1, besideBand);
  current_ = toast;
  return toast;
}

void NowPlayingAnnouncer::announce(const PlayItem* item, bool music, QWidget* window) {
  const Global& g = Global::instance();
  if (!g.showAlarm_) return;
  showCard(item, music, window, ToastNotifier::GrowHeight, false);
  const bool hidden = !window || !window->isVisible() || window->isMinimized();
  if (hidden && g.desktopNotification_ && item) {
    const QString artist = item->artist_.empty() ? MusicNotification::noArtistText()
                                                 : QString::fromStdString(item->artist_);
    desktop_.notify(QString::fromStdString(item->title_), artist);
  }
}

bool NowPlayingAnnouncer::announceBesideBand(const PlayItem* item, bool music, QWidget* window) {
  // A card is skipped only while one is open and the toast last announced this same item.
  if (current_ && ToastNotifier::announcedItem() == item) return false;
  showCard(item, music, window, ToastNotifier::Fade, true);
  return true;
}
