#include "app/player/lyrics_feed.h"

#include <QEvent>

#include "app/player/zemyo_music_dlg.h"
#include "store/play_item.h"
#include "ui/lyrics/lyrics_viewer.h"

namespace player {

LyricsFeed::LyricsFeed(LyricsViewer& viewer, CZemyoMusicDlg& window)
    : QObject(&viewer), viewer_(viewer), window_(window) {
  connect(&window, &CZemyoMusicDlg::songStarted, this, &LyricsFeed::onSongStarted);
  connect(&window, &CZemyoMusicDlg::positionReported, this,
          [this](int seconds, int) { onPosition(seconds); });
  connect(&window, &CZemyoMusicDlg::lyricsArrived, this, &LyricsFeed::onLyricsArrived);
  connect(&window, &CZemyoMusicDlg::playbackStopped, this, &LyricsFeed::onStopped);
  connect(&viewer, &LyricsViewer::seekRequested, this, [this](int positionMs) {
    window_.seekTo(positionMs / 1000);
    // The reports restart from the second sought; the line clicked stays lit until they come.
    clock_.reset();
    positionMs_ = positionMs;
  });
  viewer.installEventFilter(this);
}

void LyricsFeed::load(LyricsViewer& viewer, const PlayItem* item) {
  viewer.clear();
  // Local files have no lyrics: the view shows its no-lyrics text.
  if (!item || !item->fileURI_.empty()) return;
  if (!item->realLylics_.empty())
    viewer.loadSynchronised(QString::fromStdString(item->realLylics_));
  else if (!item->lylics_.empty())
    viewer.loadPlain(QString::fromStdString(item->lylics_));
}

void LyricsFeed::onSongStarted(PlayItem* item) {
  current_ = item;
  clock_.reset();
  load(viewer_, item);
  positionMs_ = 0;
  show(0);
}

void LyricsFeed::onLyricsArrived(PlayItem* item) {
  // Lyrics of a song that is no longer the one shown are kept in the store only.
  if (!item || item != current_ || item->realLylics_.empty()) return;
  viewer_.loadSynchronised(QString::fromStdString(item->realLylics_));
  show(positionMs_ < 0 ? 0 : positionMs_);
}

void LyricsFeed::onPosition(int seconds) {
  positionMs_ = clock_.onPositionReport(seconds);
  if (!viewer_.isVisible()) {
    stale_ = true;
    return;
  }
  show(positionMs_);
}

void LyricsFeed::onStopped() {
  clock_.reset();
  positionMs_ = -1;
  show(-1);
}

void LyricsFeed::show(int positionMs) {
  stale_ = false;
  viewer_.update(positionMs, nullptr, nullptr);
}

bool LyricsFeed::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &viewer_ && event->type() == QEvent::Show && stale_) show(positionMs_);
  return QObject::eventFilter(watched, event);
}

}  // namespace player
