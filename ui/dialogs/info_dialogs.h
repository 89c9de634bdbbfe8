#pragma once
// Version and copyright information, and the large album picture.
#include <QImage>

#include "ui/dialogs/dialog_frame.h"

struct PlayItem;

class CVersionDlg : public CDialogFrame {
  Q_OBJECT
public:
  static constexpr int kInstallCommand = 10002;
  static constexpr std::uint32_t kStartUpdater = 0x48E;  // the main window starts the updater
  // `newest` empty or equal to `running`: this is the newest version.
  CVersionDlg(const QString& running, const QString& newest, QWidget* parent);
  QStringList lines() const { return lines_; }
  QAbstractButton* installLink() const { return install_; }

signals:
  void postToWindow(std::uint32_t msg);

protected:
  void onCommand(int command) override;

private:
  QStringList lines_;
  QAbstractButton* install_ = nullptr;
};

class CRightDlg : public CDialogFrame {
  Q_OBJECT
public:
  explicit CRightDlg(QWidget* parent);
  static QString noticeText();
};

class CAlbumImageDlg : public CDialogFrame {
  Q_OBJECT
public:
  static constexpr int kPictureSize = 600;
  explicit CAlbumImageDlg(const PlayItem* item, QWidget* parent);
  static QString headerFor(const PlayItem* item);
  // The picture's encoded bytes (from the song file or the album address); bytes that do not
  // decode leave the frame empty. False then.
  bool setPictureBytes(const QByteArray& bytes);
  bool hasPicture() const { return !picture_.isNull(); }

protected:
  void paintEvent(QPaintEvent*) override;

private:
  QImage picture_;
};

// Larger pictures than this are not decoded (a hostile address could send anything).
inline constexpr qsizetype kMaxPictureBytes = 16 << 20;
