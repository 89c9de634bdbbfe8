/*
 * Builds the player column of the main window: album picture, title and artist, like button,
 * progress slider with clock labels, transport buttons and volume row. Buttons emit command() with
 * numbers from command_ids.h, and both sliders are relayed through sliderMoving and
 * sliderReleased. The window drives the display through the set… methods. The full title is kept
 * apart from the label so it can be elided again whenever the width changes.
 */
#include "app/player/player_column.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/player/command_ids.h"
#include "ui/skin/glyphs.h"
#include "ui/skin/palette.h"
#include "ui/skin/shared_fonts.h"
#include "ui/widgets/skin_button.h"
#include "ui/widgets/skin_slider.h"

namespace player {

using ui::SkinButton;
using ui::skin::Glyph;

// Negative input shows as 00:00, and minutes never wrap into hours: 3725 seconds gives "62:05",
// and 6000 gives "100:00", which still fits the labels' "000:00" width.
QString clockText(int seconds) {
  seconds = std::max(0, seconds);
  return QString::asprintf("%02d:%02d", seconds / 60, seconds % 60);
}

// The size is fixed at 64×64 px, and the colour starts from the palette so a first paint has a
// valid fallback.
AlbumArt::AlbumArt(QWidget* parent) : QWidget(parent) {
  setFixedSize(64, 64);
  color_ = ui::skin::palette().raised;
}

// An invalid colour falls back to the palette's raised colour. A null image makes paintEvent draw
// the gradient instead.
void AlbumArt::setPicture(const QImage& image, const QColor& color) {
  image_ = image;
  color_ = color.isValid() ? color : ui::skin::palette().raised;
  update();
}

// The rounded 6 px clip applies to both branches. The picture is stretched to the full square,
// without keeping its aspect.
void AlbumArt::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.setRenderHint(QPainter::Antialiasing, true);
  g.setRenderHint(QPainter::SmoothPixmapTransform, true);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 6, 6);
  g.setClipPath(clip);
  if (!image_.isNull()) {
    g.drawImage(rect(), image_);
    return;
  }
  // Without a picture, a diagonal gradient runs from 130% lighter to 130% darker. The glyph is
  // inset 18 px on each side, which leaves a 28×28 box in the 64 px square.
  QLinearGradient grad(0, 0, width(), height());
  grad.setColorAt(0, color_.lighter(130));
  grad.setColorAt(1, color_.darker(130));
  g.fillRect(rect(), grad);
  ui::skin::paintGlyph(g, Glyph::Album, QRectF(rect()).adjusted(18, 18, -18, -18), QColor(255, 255, 255, 150));
}

// clearSong runs last because it touches the title, picture, clock labels and progress slider, so
// every one of them must exist first.
PlayerColumn::PlayerColumn(QWidget* parent) : QWidget(parent) {
  const auto& p = ui::skin::palette();
  auto& fonts = SharedFonts::instance();
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(14, 12, 14, 8);
  v->setSpacing(6);

  auto* song = new QHBoxLayout;
  song->setSpacing(12);
  art_ = new AlbumArt(this);
  art_->setAccessibleName(QStringLiteral("앨범 이미지"));
  song->addWidget(art_);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = new QLabel(this);
  title_->setFont(fonts.font(17, 700));
  artist_ = new QLabel(this);
  artist_->setFont(fonts.font(14, 400));
  QPalette tp = title_->palette();
  tp.setColor(QPalette::WindowText, p.text);
  title_->setPalette(tp);
  QPalette ap = artist_->palette();
  ap.setColor(QPalette::WindowText, p.textDim);
  artist_->setPalette(ap);
  // A small minimum width lets a long title shrink the label instead of widening the column;
  // showTitle elides the text to fit.
  for (QLabel* l : {title_, artist_}) l->setMinimumWidth(10);
  texts->addStretch();
  texts->addWidget(title_);
  texts->addWidget(artist_);
  texts->addStretch();
  song->addLayout(texts, 1);
  like_ = new SkinButton(Glyph::Like, QStringLiteral("좋아요"), this);
  like_->setFixedSize(30, 30);
  connect(like_, &QAbstractButton::clicked, this, [this] { emit command(cmd::kLike); });
  song->addWidget(like_, 0, Qt::AlignVCenter);
  v->addLayout(song);

  progress_ = new ui::SkinSlider(cmd::kProgressSlider, this);
  progress_->setAccessibleName(QStringLiteral("재생 위치"));
  progress_->setShowBuffered(true);
  progress_->setStep(2);
  progress_->setFixedHeight(18);
  connect(progress_, &ui::SkinSlider::moving, this, &PlayerColumn::sliderMoving);
  connect(progress_, &ui::SkinSlider::released, this, &PlayerColumn::sliderReleased);
  v->addWidget(progress_);
  auto* times = new QHBoxLayout;
  elapsed_ = new QLabel(clockText(0), this);
  total_ = new QLabel(clockText(0), this);
  for (QLabel* l : {elapsed_, total_}) {
    l->setFont(fonts.font(13, 400));
    l->setPalette(ap);
    // A fixed size (room for three-digit minutes): the clock's text changes every second while
    // playing, and a label of fixed size repaints itself without laying the column out again.
    l->setFixedSize(l->fontMetrics().horizontalAdvance(QStringLiteral("000:00")) + 2, l->sizeHint().height());
  }
  total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  times->addWidget(elapsed_);
  times->addStretch();
  times->addWidget(total_);
  v->addLayout(times);

  auto* transport = new QHBoxLayout;
  transport->setSpacing(4);
  // size is the square button's side and glyph the drawn icon's size. Each button emits command()
  // with its own number, for example play at 46 px with a 20 px glyph emits cmd::kPlayPause.
  auto button = [this](Glyph g, const QString& name, int number, int size, int glyph) {
    auto* b = new SkinButton(g, name, this);
    b->setFixedSize(size, size);
    b->setGlyphSize(glyph);
    connect(b, &QAbstractButton::clicked, this, [this, number] { emit command(number); });
    return b;
  };
  repeat_ = button(Glyph::RepeatOff, QStringLiteral("반복"), cmd::kRepeat, 32, 18);
  auto* prev = button(Glyph::Previous, QStringLiteral("이전 곡"), cmd::kPrevious, 36, 18);
  play_ = button(Glyph::Play, QStringLiteral("재생"), cmd::kPlayPause, 46, 20);
  play_->setLook(SkinButton::Look::Primary);
  play_->setRound(true);
  auto* next = button(Glyph::Next, QStringLiteral("다음 곡"), cmd::kNext, 36, 18);
  shuffle_ = button(Glyph::Shuffle, QStringLiteral("랜덤 재생"), cmd::kShuffle, 32, 18);
  transport->addWidget(repeat_);
  transport->addStretch();
  transport->addWidget(prev);
  transport->addWidget(play_);
  transport->addWidget(next);
  transport->addStretch();
  transport->addWidget(shuffle_);
  v->addLayout(transport);

  auto* vol = new QHBoxLayout;
  mute_ = button(Glyph::Volume, QStringLiteral("음소거"), cmd::kMute, 28, 16);
  volume_ = new ui::SkinSlider(cmd::kVolumeSlider, this);
  volume_->setAccessibleName(QStringLiteral("볼륨"));
  volume_->setStep(5);
  volume_->setFixedHeight(18);
  connect(volume_, &ui::SkinSlider::moving, this, &PlayerColumn::sliderMoving);
  connect(volume_, &ui::SkinSlider::released, this, &PlayerColumn::sliderReleased);
  vol->addWidget(mute_);
  vol->addWidget(volume_, 1);
  v->addLayout(vol);
  clearSong();
}

// A default-constructed background is invalid, so the palette's window colour is used until
// setBackground gets a valid one.
void PlayerColumn::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.fillRect(rect(), background_.isValid() ? background_ : ui::skin::palette().window);
}

void PlayerColumn::setBackground(const QColor& colour) {
  background_ = colour;
  update();
}

// The elided text depends on the label's width, so it is recomputed after each resize.
void PlayerColumn::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  showTitle();
}

void PlayerColumn::showTitle() {
  // The 60 px floor keeps some text visible while the label is still narrow, before the first
  // layout or in a squeezed column.
  title_->setText(title_->fontMetrics().elidedText(fullTitle_, Qt::ElideRight, std::max(60, title_->width())));
}

// fullTitle_ keeps the whole title so later resizes can elide it afresh, and the tooltip shows it
// uncut.
void PlayerColumn::setSong(const QString& title, const QString& artist, const QImage& picture, const QColor& color) {
  fullTitle_ = title;
  showTitle();
  title_->setToolTip(title);
  artist_->setText(artist);
  art_->setPicture(picture, color);
}

// An empty image and an invalid colour make the album art paint the gradient in the palette
// colour.
void PlayerColumn::clearSong() {
  fullTitle_ = QStringLiteral("재생 대기 중");
  showTitle();
  title_->setToolTip(QString());
  artist_->setText(QString());
  art_->setPicture({}, {});
  setTimes(0, 0);
  progress_->setValue(0);
  progress_->setBuffered(0);
}

void PlayerColumn::setPlaying(bool playing) {
  play_->setGlyph(playing ? Glyph::Pause : Glyph::Play);
  const QString name = playing ? QStringLiteral("일시정지") : QStringLiteral("재생");
  play_->setAccessibleName(name);
  play_->setToolTip(name);
}

// The last numbers shown are cached, so the labels are only set when a whole-second value changes,
// not on every report.
void PlayerColumn::setTimes(int elapsedShown, int total) {
  if (elapsedShown != shownElapsed_) {
    shownElapsed_ = elapsedShown;
    elapsed_->setText(clockText(elapsedShown));
  }
  if (total != shownTotal_) {
    shownTotal_ = total;
    total_->setText(clockText(total));
  }
}

// Elapsed 45.5 s of 182 puts the slider at 25.0 and shows "00:45" and "03:02". A total of 0 gives
// 0 instead of dividing by zero.
void PlayerColumn::setPosition(double elapsedShown, int total) {
  setTimes(int(elapsedShown), total);
  progress_->setValue(total > 0 ? elapsedShown * 100.0 / total : 0.0);
}

void PlayerColumn::setBuffered(double percent) { progress_->setBuffered(percent); }

void PlayerColumn::setVolume(int percent, bool muted) {
  // While muted the slider shows 0, but the stored percent is not touched. The glyph also shows
  // mute at 0%, though the accessible name follows only muted.
  volume_->setValue(muted ? 0 : percent);
  mute_->setGlyph(muted || percent == 0 ? Glyph::Mute : Glyph::Volume);
  mute_->setAccessibleName(muted ? QStringLiteral("음소거 해제") : QStringLiteral("음소거"));
}

void PlayerColumn::setRepeat(int mode) {
  // Mode 1 shows the repeat-all glyph and mode 2 the repeat-one glyph; any other value shows
  // repeat-off. setFixed gets true for every mode except 0.
  repeat_->setGlyph(mode == 1 ? Glyph::RepeatAll : mode == 2 ? Glyph::RepeatOne : Glyph::RepeatOff);
  repeat_->setFixed(mode != 0);
  const QString name = mode == 1 ? QStringLiteral("전체 반복") : mode == 2 ? QStringLiteral("한곡 반복") : QStringLiteral("반복 안 함");
  repeat_->setAccessibleName(name);
  repeat_->setToolTip(name);
}

void PlayerColumn::setShuffle(bool on) { shuffle_->setFixed(on); }

// An empty hint leaves the previous tooltip in place.
void PlayerColumn::setLiked(bool liked, const QString& hint) {
  like_->setGlyph(liked ? Glyph::LikeFilled : Glyph::Like);
  like_->setGlyphColor(liked ? QColor(0xe5, 0x48, 0x4d) : ui::skin::palette().textDim);
  if (!hint.isEmpty()) like_->setToolTip(hint);
}

void PlayerColumn::setCompact(bool) {}

// These return the labels' current clock text as last written by setTimes.
QString PlayerColumn::elapsedText() const { return elapsed_->text(); }
QString PlayerColumn::totalText() const { return total_->text(); }

}  // namespace player
