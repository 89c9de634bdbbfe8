/*
 * Builds the now-playing card's widgets and paints its frame, word mark and picture. The
 * constructor copies the item's picture into an owned QImage and lays out two TextLink rows beside
 * it. It then wires the four buttons to signals. The link handlers read the item pointer again at
 * click time, and each posted message carries that pointer.
 */
#include "ui/notify/music_notification.h"

#include <QAbstractButton>
#include <QPainter>

#include "store/play_item.h"
#include "ui/dialogs/look.h"

namespace {

// A one-line text that is a link: underlined under the pointer, cut with an ellipsis.
class TextLink : public QAbstractButton {
public:
  TextLink(const QString& text, QColor colour, QWidget* parent) : QAbstractButton(parent), colour_(colour) {
    setText(text);
    setFont(look::regular());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }

protected:
  // The text is elided to the widget's width. While hovered and enabled, an underline 3 px above
  // the bottom spans only the shown text.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(font());
    p.setPen(isEnabled() ? colour_ : look::colours().textDisabled);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (hover_ && isEnabled()) {
      p.setPen(look::colours().accent);
      const int w = std::min(fontMetrics().horizontalAdvance(shown), width());
      p.drawLine(0, height() - 3, w, height() - 3);
    }
  }
  void enterEvent(QEnterEvent*) override {
    hover_ = true;
    update();
  }
  void leaveEvent(QEvent*) override {
    hover_ = false;
    update();
  }

private:
  QColor colour_;
  bool hover_ = false;
};

QImage pictureOf(const PlayPicture& pic) {
  // Returns a null image for an empty picture, a non-positive size or a pixel buffer shorter than
  // byteCount(). The card then draws the placeholder.
  if (pic.empty() || pic.width <= 0 || pic.height <= 0 || pic.pixels.size() < pic.byteCount()) return {};
  // Rows are 4 bytes per pixel. The QImage wraps the buffer without owning it, so copy() gives the
  // card pixels of its own.
  return QImage(pic.pixels.data(), pic.width, pic.height, pic.width * 4, QImage::Format_ARGB32).copy();
}

}  // namespace

MusicNotification::MusicNotification(bool music, const PlayItem* item, QWidget* parent)
    : QWidget(parent), music_(music), item_(item) {
  setFixedSize(kWidth, kHeight);
  if (item && item->hasImage()) {
    picture_ = pictureOf(item->albumImage_);
    hasPicture_ = !picture_.isNull();
  }
  // Only a video with a picture uses the wide 89 px picture. Then the text starts at x 113 and is
  // 175 px wide; otherwise it starts at x 74 and is 214 px wide.
  const bool wide = !music && hasPicture_;
  const int x = wide ? 113 : 74, narrower = wide ? 125 : 86;
  const QString title = item ? QString::fromStdString(item->title_) : noItemText();
  const QString artist = item && !item->artist_.empty() ? QString::fromStdString(item->artist_) : noArtistText();
  title_ = new TextLink(title, look::colours().text, this);
  title_->setGeometry(x, 59, kWidth - narrower, 20);
  artist_ = new TextLink(artist, look::colours().textDim, this);
  artist_->setGeometry(x, 80, kWidth - narrower, 20);
  // Both links are enabled only with a media id. The artist link also posts nothing without an
  // artist id.
  const bool linked = item && !item->mediaId_.empty();
  title_->setEnabled(linked);
  artist_->setEnabled(linked);
  close_ = look::closeButton(this);
  close_->move(kWidth - 30, 10);
  settings_ = look::settingsButton(this);
  settings_->move(kWidth - 54, 10);

  connect(close_, &QAbstractButton::clicked, this, &MusicNotification::closeRequested);
  connect(settings_, &QAbstractButton::clicked, this, [this] { emit postToWindow(kOpenSettings, 0, item_); });
  connect(title_, &QAbstractButton::clicked, this, [this] {
    if (item_ && !item_->mediaId_.empty()) emit postToWindow(kShowInformation, music_ ? 2 : 3, item_);
  });
  connect(artist_, &QAbstractButton::clicked, this, [this] {
    if (item_ && !item_->artistId_.empty()) emit postToWindow(kShowInformation, 4, item_);
  });
}

void MusicNotification::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& c = look::colours();
  p.fillRect(rect(), c.window);
  p.setPen(c.frame);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  // Our word mark where the logo goes.
  p.setPen(c.accent);
  p.setFont(look::font(15, 700));
  p.drawText(QRect(12, 10, 80, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ZEMYO"));
  p.setPen(c.frame);
  p.drawLine(1, 40, width() - 2, 40);
  const bool wide = !music_ && hasPicture_;
  p.setBrush(Qt::NoBrush);
  // The outline frames the picture area drawn below and widens with it for the wide layout.
  p.drawRect(QRect(QPoint(11, 54), QPoint(wide ? 102 : 63, 106)));
  const QRect picture(12, 55, wide ? 89 : 50, 50);
  if (hasPicture_) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(picture, picture_);
  } else {
    // The placeholder: a soft square with a note.
    p.fillRect(picture, c.raised);
    p.setPen(QPen(c.textDim, 2));
    p.setRenderHint(QPainter::Antialiasing);
    // The note sits inside the 50 px placeholder square: a stem at x 33, a flag toward x 41 and a
    // filled head at (29, 90).
    p.drawLine(QPointF(33, 68), QPointF(33, 90));
    p.drawLine(QPointF(33, 68), QPointF(41, 71));
    p.setBrush(c.textDim);
    p.drawEllipse(QPointF(29, 90), 4.5, 3.5);
  }
}
