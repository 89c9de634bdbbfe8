#pragma once
// The now-playing card: the item's picture, title and artist, a close button and a settings
// button. Clicking the title or the artist asks the main window for the item's page.
#include <QImage>
#include <QWidget>
#include <cstdint>

struct PlayItem;
class QAbstractButton;

class MusicNotification : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 300, kHeight = 120;
  // The main window's messages the card's buttons ask for.
  static constexpr std::uint32_t kOpenSettings = 0x469;  // 1129
  static constexpr std::uint32_t kShowInformation = 0x48B;  // 1163: wParam 2 song, 3 video, 4 artist
  static QString noItemText() { return QStringLiteral("재생중인 곡이 없습니다."); }
  static QString noArtistText() { return QStringLiteral("아티스트 정보가 없습니다."); }

  // `item` may be null (nothing playing). The card keeps a copy of what it shows.
  MusicNotification(bool music, const PlayItem* item, QWidget* parent = nullptr);

  QAbstractButton* titleButton() const { return title_; }
  QAbstractButton* artistButton() const { return artist_; }
  QAbstractButton* closeButton() const { return close_; }
  QAbstractButton* settingsButton() const { return settings_; }

signals:
  // A message for the main window: (message, wParam); the item is the one the card was made for.
  void postToWindow(std::uint32_t msg, std::uintptr_t wParam, const PlayItem* item);
  void closeRequested();

protected:
  void paintEvent(QPaintEvent*) override;

private:
  bool music_;
  const PlayItem* item_;
  QImage picture_;
  bool hasPicture_ = false;
  QAbstractButton *title_, *artist_, *close_, *settings_;
};
