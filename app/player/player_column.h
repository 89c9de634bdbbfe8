#pragma once
// The player's own column: the song now playing (album picture, title, artist, like), the
// position slider with the elapsed and total times, the transport buttons, repeat, shuffle and
// the volume. It shows what the window tells it and reports the member's actions as the window's
// command numbers (command) and the sliders' moves (sliderMoving / sliderReleased). Updates
// repaint only the part that changed: a position report touches the times and the slider.
#include <QImage>
#include <QWidget>

class QLabel;

namespace ui {
class SkinButton;
class SkinSlider;
}  // namespace ui

namespace player {

class AlbumArt : public QWidget {
  Q_OBJECT
public:
  explicit AlbumArt(QWidget* parent = nullptr);
  void setPicture(const QImage& image, const QColor& color);
  QSize sizeHint() const override { return {64, 64}; }

protected:
  void paintEvent(QPaintEvent*) override;

private:
  QImage image_;
  QColor color_;
};

class PlayerColumn : public QWidget {
  Q_OBJECT
public:
  explicit PlayerColumn(QWidget* parent = nullptr);

  void setSong(const QString& title, const QString& artist, const QImage& picture, const QColor& color);
  void clearSong();
  void setPlaying(bool playing);
  // Elapsed and total seconds (the times show "%02d:%02d"); the slider goes to the share.
  void setPosition(double elapsedShown, int total);
  void setTimes(int elapsedShown, int total);
  void setBuffered(double percent);
  void setVolume(int percent, bool muted);
  void setRepeat(int mode);
  void setShuffle(bool on);
  void setLiked(bool liked, const QString& hint);
  // The mini mode hides the slider's times row under the transport to fit its height.
  void setCompact(bool compact);
  // The body colour of the screen settings (invalid: the skin's own).
  void setBackground(const QColor& colour);

  ui::SkinSlider* progress() const { return progress_; }
  ui::SkinSlider* volume() const { return volume_; }
  ui::SkinButton* playButton() const { return play_; }
  ui::SkinButton* muteButton() const { return mute_; }
  ui::SkinButton* repeatButton() const { return repeat_; }
  ui::SkinButton* shuffleButton() const { return shuffle_; }
  QString elapsedText() const;
  QString totalText() const;

signals:
  void command(int number);
  void sliderMoving(int id, int value);
  void sliderReleased(int id, int value);

protected:
  void resizeEvent(QResizeEvent*) override;
  void paintEvent(QPaintEvent*) override;

private:
  // The title elided to the label's width; again whenever that width changes.
  void showTitle();
  AlbumArt* art_ = nullptr;
  QLabel* title_ = nullptr;
  QString fullTitle_;
  QLabel* artist_ = nullptr;
  QLabel* elapsed_ = nullptr;
  QLabel* total_ = nullptr;
  ui::SkinButton* like_ = nullptr;
  ui::SkinButton* play_ = nullptr;
  ui::SkinButton* repeat_ = nullptr;
  ui::SkinButton* shuffle_ = nullptr;
  ui::SkinButton* mute_ = nullptr;
  ui::SkinSlider* progress_ = nullptr;
  ui::SkinSlider* volume_ = nullptr;
  int shownElapsed_ = -1, shownTotal_ = -1;
  QColor background_;
};

// "%02d:%02d" of a number of seconds.
QString clockText(int seconds);

}  // namespace player
