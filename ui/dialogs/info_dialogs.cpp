#include "ui/dialogs/info_dialogs.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QPainter>

#include "store/play_item.h"
#include "ui/dialogs/look.h"

namespace {

// Labels are top-left aligned and wrapped inside a fixed rectangle; the parent owns them.
QLabel* textLabel(const QString& text, const QRect& area, QWidget* parent) {
  auto* label = look::label(text, parent);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  label->setGeometry(area);
  return label;
}

const char* kCopyrightLine = "Copyright (C) Zemyo Music. All rights reserved.";

}  // namespace

CVersionDlg::CVersionDlg(const QString& running, const QString& newest, QWidget* parent)
    : CDialogFrame("CVersionDlg", QStringLiteral("버전정보"), QSize(480, 219), parent) {
  setWindowTitle(QStringLiteral("버전정보"));
  // The first two entries share one label 44 px high; lines() exposes what was shown.
  lines_ = {QStringLiteral("ZEMYO, Ver ") + running, QString::fromUtf8(kCopyrightLine)};
  textLabel(lines_.join(u'\n'), QRect(24, 60, width() - 48, 44), this);
  // Only in the up-to-date case does lines_ grow to three entries; with the install link it keeps
  // two.
  if (newest.isEmpty() || newest == running) {
    lines_ << QStringLiteral("현재 최신 버전입니다.");
    textLabel(lines_.last(), QRect(24, 110, width() - 48, 22), this);
  } else {
    install_ = look::linkButton(QStringLiteral("최신 버전 설치(ver ") + newest + QStringLiteral(") >"), this);
    // The link's width is capped at the dialog width less both 24 px margins (480 → at most 432),
    // so a long version cannot run past the edge.
    install_->setGeometry(24, 110, std::min(install_->sizeHint().width(), width() - 48), 22);
    connect(install_, &QAbstractButton::clicked, this, [this] { onCommand(kInstallCommand); });
  }
  setButtons(QStringLiteral("확인"));
}

void CVersionDlg::onCommand(int command) {
  if (command == kInstallCommand) {
    record("OnCommand", std::to_string(command) + ":0");
    // Installing ends the dialog with IDCANCEL after asking the window to start the updater; every
    // other command goes to the base frame.
    emit postToWindow(kStartUpdater);
    done(IDCANCEL);
    return;
  }
  CDialogFrame::onCommand(command);
}

QString CRightDlg::noticeText() {
  return QStringLiteral(
      "이 프로그램은 모든 PC에 자유롭게 설치하여 사용하실 수 있습니다.\n\n"
      "<유의사항>\n"
      "이 프로그램은 저작권법에 의해 보호를 받습니다. 법이 허용하는 범위를 넘어 프로그램을 "
      "수정하거나 분해할 수 없으며, 허가 없이 상업적인 목적으로 사용할 수 없습니다.\n\n"
      "<프로그램 저작권 정보>\n"
      "이 프로그램에는 다음 라이브러리가 포함되어 있습니다.\n"
      "- Qt 6 (LGPL v3)\n"
      "- FFmpeg 디코더 (LGPL v2.1 이상)\n"
      "- PulseAudio 클라이언트 라이브러리 (LGPL v2.1 이상)\n"
      "- 오디오 코덱: mpg123, libvorbis, libFLAC, Opus (LGPL, BSD)\n"
      "- OpenSSL (Apache License 2.0)\n"
      "- SQLite (Public Domain)\n"
      "- Boost (Boost Software License)\n\n") +
         QString::fromUtf8(kCopyrightLine);
}

CRightDlg::CRightDlg(QWidget* parent)
    : CDialogFrame("CRightDlg", QStringLiteral("저작권 정보"), QSize(480, 480), parent) {
  setWindowTitle(QStringLiteral("저작권 정보"));
  // The notice fills from y 56 down to 70 px above the bottom: 480 − 56 − 70 = 354 px high.
  textLabel(noticeText(), QRect(24, 56, width() - 48, height() - 56 - 70), this);
  setButtons(QStringLiteral("확인"));
}

QString CAlbumImageDlg::headerFor(const PlayItem* item) {
  // Qt draws "&" as it is, so nothing is doubled here.
  if (!item) return QStringLiteral("재생중인 곡이 없습니다.");
  // Title "A" and artist "B" give "A - B"; an empty artist gives the title followed by the fixed
  // no-artist phrase.
  QString header = QString::fromStdString(item->title_);
  header += item->artist_.empty() ? QStringLiteral(" - 아티스트 정보가 없습니다.")
                                  : QStringLiteral(" - ") + QString::fromStdString(item->artist_);
  return header;
}

CAlbumImageDlg::CAlbumImageDlg(const PlayItem* item, QWidget* parent)
    : CDialogFrame("CAlbumImageDlg", headerFor(item), QSize(642, 683), parent) {}

bool CAlbumImageDlg::setPictureBytes(const QByteArray& bytes) {
  // Cleared first, so any rejected or undecodable input leaves the frame empty rather than showing
  // the previous picture.
  picture_ = {};
  // Empty input and anything over kMaxPictureBytes (16 MiB) is refused before a reader is made.
  if (bytes.isEmpty() || bytes.size() > kMaxPictureBytes) return false;
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  // Applies the orientation stored in the image so the picture is drawn upright.
  reader.setAutoTransform(true);
  // A picture that claims to be enormous is not decoded at all.
  const QSize size = reader.size();
  // size() reads only the header; an unknown size is invalid and still goes on to decode.
  if (size.isValid() && (size.width() > 8000 || size.height() > 8000)) return false;
  picture_ = reader.read();
  // Repaints in every decoding case; the return value tells whether anything decoded.
  update();
  return !picture_.isNull();
}

void CAlbumImageDlg::paintEvent(QPaintEvent* e) {
  CDialogFrame::paintEvent(e);
  QPainter p(this);
  // Coordinates below are relative to the frame's body, not the whole window.
  p.translate(body().topLeft());
  p.setPen(look::colours().frame);
  // The border is 603 px square, so the 600 px picture at (21, 61) sits one pixel inside it on
  // every side.
  p.drawRect(QRect(QPoint(20, 60), QPoint(622, 662)));
  if (!picture_.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is scaled into the square, whatever its own proportions.
    p.drawImage(QRect(21, 61, kPictureSize, kPictureSize), picture_);
  }
}
