#pragma once
// The picture of a music video: the video renderer's sink, drawn with QPainter. The pipeline's
// video thread hands each picture over (drawFrame); it is copied into a back buffer, which swaps
// with the waiting one under a lock, and one queued repaint draws whatever picture waits when the
// window thread gets to it. A picture that comes before the previous one was drawn replaces it
// (it is dropped, not queued), and painting reads a buffer no other thread writes, so a picture
// never tears. The aspect is kept: black bands above and below, or at the sides. The last picture
// stays after the video stops, so the area repaints it.
//
// Threads: drawFrame, setFormat and clear come from the pipeline's threads; everything else runs
// on the window's thread. `mutex_` guards the waiting buffer and the counters.
#include <QImage>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "media/pipeline/media_event.h"

namespace ui::video {

class VideoView : public QWidget, public media::VideoSink {
  Q_OBJECT
public:
  explicit VideoView(QWidget* parent = nullptr);
  ~VideoView() override;

  // VideoSink (pipeline threads)
  void setFormat(int width, int height, int bitsPerPixel, int angle) override;
  void drawFrame(const std::uint8_t* bgrx, int width, int height, std::uint64_t time90k) override;
  void clear() override;

  // Where the picture goes inside the widget for a picture of that size: the largest rectangle of
  // the picture's aspect, centred.
  static QRect pictureRect(const QSize& area, const QSize& picture);

  // Pictures drawn, and pictures replaced before they could be drawn.
  int framesPainted() const { return painted_; }
  int framesDropped() const;
  // The picture shown now (a copy; null before the first).
  QImage currentPicture() const { return front_; }
  // Forgets the picture (the area turns black).
  void reset();

signals:
  // Emitted on the window's thread: a double click (full screen) and a click (play/pause) on the
  // picture.
  void doubleClicked();
  void clicked();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  Q_INVOKABLE void takeWaitingPicture();
  Q_INVOKABLE void takeClear();

  QImage front_;  // window thread: the picture painted

  mutable std::mutex mutex_;
  QImage waiting_;         // the latest picture not yet taken by the window thread
  bool hasWaiting_ = false;
  bool repaintQueued_ = false;
  int dropped_ = 0;
  QImage back_;  // pipeline thread only: the buffer the next picture is copied into
  std::atomic<int> painted_{0};
};

}  // namespace ui::video
