#pragma once
// Feeds the lyrics view of the main window: the lyrics of each song that starts (synchronised when
// the song has them, else plain, none for local files), the highlight from the engine's position
// reports, the lyrics that arrive later for the song still playing, and a double-clicked line as a
// seek. It has no timer: while the view is hidden it only remembers the last position and catches
// up when the view shows again.
#include <QObject>

#include "ui/lyrics/lyrics_clock.h"

class CZemyoMusicDlg;
class LyricsViewer;
struct PlayItem;

namespace player {

class LyricsFeed : public QObject {
  Q_OBJECT
public:
  // Lives as a child of `viewer`.
  LyricsFeed(LyricsViewer& viewer, CZemyoMusicDlg& window);

  // What a song shows when it starts (also used when its lyrics arrive).
  static void load(LyricsViewer& viewer, const PlayItem* item);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void onSongStarted(PlayItem* item);
  void onPosition(int seconds);
  void onLyricsArrived(PlayItem* item);
  void onStopped();
  void show(int positionMs);

  LyricsViewer& viewer_;
  CZemyoMusicDlg& window_;
  lyrics::LyricsClock clock_;
  const PlayItem* current_ = nullptr;  // compared only, never read: the song the view shows
  int positionMs_ = -1;                // the last position reported
  bool stale_ = false;                 // a position came while the view was hidden
};

}  // namespace player
