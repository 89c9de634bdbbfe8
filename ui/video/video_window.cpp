/*
 * Builds the music video area: a control bar with transport, mode and sound buttons and progress
 * and volume sliders; a view that stacks title labels, the VideoView picture, a status line and
 * that bar, and can leave its parent for full screen; and a docked host and a frameless detached
 * window, both placing the view and an optional side panel through a HeldView. The bar reports
 * clicks as command ids and slider releases as seek and volume requests, and the owner feeds back
 * times, play state and modes. In full screen the bar becomes an overlay that mouse moves show and
 * a three-second idle timer hides.
 */
#include "ui/video/video_window.h"

#include <QChildEvent>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "ui/skin/glyphs.h"
#include "ui/skin/palette.h"
#include "ui/widgets/skin_button.h"
#include "ui/widgets/skin_slider.h"

namespace ui::video {

using ui::skin::Glyph;

QString clockText(int seconds) {
  // Negative seconds read as zero, and minutes never wrap into hours, so 3725 seconds gives
  // "62:05".
  if (seconds < 0) seconds = 0;
  return QString::asprintf("%02d:%02d", seconds / 60, seconds % 60);
}

namespace {

// Sets the Window colour role and turns on auto fill, because without auto fill Qt leaves a child
// widget's background unpainted.
void paintBackground(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, colour);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

SkinButton* iconButton(Glyph glyph, const QString& tip, QWidget* parent, int id) {
  auto* b = new SkinButton(glyph, tip, parent);
  b->setToolTip(tip);
  // The id is stored as a property so one shared click handler can read it back and emit command
  // with it.
  b->setProperty("controlId", id);
  b->setFixedSize(31, 31);
  return b;
}

QLabel* timeLabel(QWidget* parent) {
  // The label starts at 00:00 in the dim text colour, and setTimes replaces the text.
  auto* l = new QLabel(QStringLiteral("00:00"), parent);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, ui::skin::palette().textDim);
  l->setPalette(p);
  return l;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
ZemyoMusicVideoController::ZemyoMusicVideoController(QWidget* parent) : QWidget(parent) {
  paintBackground(this, ui::skin::palette().title);
  // The height is fixed because the view reads it back in layoutChildren to size the picture and
  // to put the bar at the bottom.
  setFixedHeight(62);
  progress_ = new SkinSlider(Progress, this);
  progress_->setRange(0, 100);
  // Progress values are per cent of the duration (see setTimes), and the buffered part shows the
  // download per cent that setDownloaded passes in.
  progress_->setShowBuffered(true);
  progress_->setToolTip(QStringLiteral("진행상태"));
  elapsed_ = timeLabel(this);
  total_ = timeLabel(this);
  previous_ = iconButton(Glyph::Previous, QStringLiteral("이전곡"), this, Previous);
  play_ = iconButton(Glyph::Play, QStringLiteral("재생"), this, PlayPause);
  next_ = iconButton(Glyph::Next, QStringLiteral("다음곡"), this, Next);
  repeat_ = iconButton(Glyph::RepeatOff, QStringLiteral("순서대로 재생"), this, Repeat);
  shuffle_ = iconButton(Glyph::Shuffle, QStringLiteral("셔플재생OFF"), this, Shuffle);
  mute_ = iconButton(Glyph::Volume, QStringLiteral("음소거"), this, Mute);
  volume_ = new SkinSlider(Volume, this);
  volume_->setRange(0, 100);
  volume_->setToolTip(QStringLiteral("0%"));
  volume_->setFixedWidth(80);

  // Each lambda captures its own button and emits the id stored in controlId, so one signal
  // carries every transport and mode click.
  for (SkinButton* b : {previous_, play_, next_, repeat_, shuffle_, mute_})
    connect(b, &QAbstractButton::clicked, this, [this, b] { emit command(b->property("controlId").toInt()); });
  // A seek is sent only on release, in per cent. While the handle is dragged nothing is sent, and
  // setTimes leaves the value alone.
  connect(progress_, &SkinSlider::released, this, [this](int, int value) { emit seekRequested(value); });
  connect(volume_, &SkinSlider::released, this, [this](int, int value) {
    volume_->setToolTip(QString::asprintf("%d%%", value));
    emit volumeChanged(value);
  });
  // Unlike progress, volume also reports while the handle moves, so the sound follows the drag.
  // The tool tip changes only on release.
  connect(volume_, &SkinSlider::moving, this, [this](int, int value) { emit volumeChanged(value); });
}

void ZemyoMusicVideoController::resizeEvent(QResizeEvent*) {
  const int w = width();
  progress_->setGeometry(10, 4, w - 20, 14);
  // Times at the left, the transport in the middle, modes and sound at the right.
  elapsed_->setGeometry(12, 26, 44, 28);
  total_->setGeometry(60, 26, 52, 28);
  // The transport sits in the middle of what the times and the right group leave free, so a
  // narrow bar (the docked area) never puts one button over another.
  const int leftEnd = 116, rightStart = w - 196;
  // With w = 500 the free span runs from 116 to 304, so centre = 210 and the three 31-pixel
  // buttons sit at x 158, 195 and 232, 6 pixels apart. When less than 110 pixels are free, the
  // centre falls back to the middle of the bar.
  const int centre = rightStart - leftEnd >= 110 ? (leftEnd + rightStart) / 2 : w / 2;
  previous_->move(centre - 52, 24);
  play_->move(centre - 15, 24);
  next_->move(centre + 22, 24);
  // The right group is anchored to the right edge: repeat, shuffle and mute sit 34 pixels apart,
  // then the 80-pixel volume slider ends 12 pixels from the edge.
  repeat_->move(w - 192, 24);
  shuffle_->move(w - 158, 24);
  mute_->move(w - 124, 24);
  volume_->setGeometry(w - 92, 32, 80, 14);
}

void ZemyoMusicVideoController::setTimes(int positionMs, int durationMs) {
  // With no duration, both times read zero and the slider goes back to its start unless it is
  // being dragged.
  if (durationMs <= 0) {
    elapsed_->setText(QStringLiteral("00:00"));
    total_->setText(QStringLiteral("/ 00:00"));
    if (!progress_->dragging()) progress_->setValue(0);
    return;
  }
  // Times round to the nearest second, so 59 500 ms shows 01:00.
  elapsed_->setText(clockText((positionMs + 500) / 1000));
  total_->setText(QStringLiteral("/ ") + clockText((durationMs + 500) / 1000));
  // The per cent is computed in double: 30 000 ms of 240 000 gives 12.5. The value is skipped
  // while the user drags, so the handle does not jump under the mouse.
  if (!progress_->dragging()) progress_->setValue(static_cast<double>(positionMs) * 100 / durationMs);
}

// Clamped to 0..100 to match the slider's range.
void ZemyoMusicVideoController::setDownloaded(int percent) { progress_->setBuffered(std::clamp(percent, 0, 100)); }

void ZemyoMusicVideoController::setPlaying(bool playing) {
  playing_ = playing;
  play_->setGlyph(playing ? Glyph::Pause : Glyph::Play);
  // The tool tip and the accessible name always name the action the button now shows.
  const QString tip = playing ? QStringLiteral("일시정지") : QStringLiteral("재생");
  play_->setToolTip(tip);
  play_->setAccessibleName(tip);
}

void ZemyoMusicVideoController::setMuted(bool muted) {
  mute_->setGlyph(muted ? Glyph::Mute : Glyph::Volume);
}

void ZemyoMusicVideoController::setVolume(int percent) {
  volume_->setValue(std::clamp(percent, 0, 100));
  volume_->setToolTip(QString::asprintf("%d%%", percent));
}

void ZemyoMusicVideoController::setRepeatMode(int mode) {
  // The mode indexes both tables: 0 is off, 1 repeats all, 2 repeats one. Other values are
  // clamped, so -1 shows off and 5 shows repeat one. The button is marked fixed whenever a repeat
  // is on.
  const Glyph glyphs[] = {Glyph::RepeatOff, Glyph::RepeatAll, Glyph::RepeatOne};
  const QString tips[] = {QStringLiteral("순서대로 재생"), QStringLiteral("순서대로 반복재생"),
                          QStringLiteral("현재곡을 반복재생")};
  mode = std::clamp(mode, 0, 2);
  repeat_->setGlyph(glyphs[mode]);
  repeat_->setToolTip(tips[mode]);
  repeat_->setFixed(mode != 0);
}

void ZemyoMusicVideoController::setShuffle(bool on) {
  shuffle_->setFixed(on);
  shuffle_->setToolTip(on ? QStringLiteral("셔플재생ON") : QStringLiteral("셔플재생OFF"));
}

// Only the six button ids map to a button; any other id gives null, so callers must check the
// result.
SkinButton* ZemyoMusicVideoController::button(Control id) const {
  switch (id) {
    case Mute: return mute_;
    case Repeat: return repeat_;
    case Shuffle: return shuffle_;
    case Previous: return previous_;
    case PlayPause: return play_;
    case Next: return next_;
    default: return nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
ZemyoMusicVideoView::ZemyoMusicVideoView(QWidget* parent) : QWidget(parent) {
  // A black background, so the area around the children matches the black bands the picture draws
  // beside itself.
  paintBackground(this, Qt::black);
  title_ = new QLabel(this);
  artist_ = new QLabel(this);
  for (QLabel* l : {title_, artist_}) {
    QPalette p = l->palette();
    // The title is drawn in the main text colour and the artist is dimmed.
    p.setColor(QPalette::WindowText, l == title_ ? ui::skin::palette().text : ui::skin::palette().textDim);
    l->setPalette(p);
  }
  status_ = new QLabel(this);
  status_->setAlignment(Qt::AlignCenter);
  {
    QPalette p = status_->palette();
    p.setColor(QPalette::WindowText, ui::skin::palette().textDim);
    status_->setPalette(p);
  }
  // Creation order sets the default stacking. layoutChildren raises the buttons and the bar over
  // the picture, and setStatus raises the status line.
  picture_ = new VideoView(this);
  controller_ = new ZemyoMusicVideoController(this);
  detach_ = iconButton(Glyph::Compact, QStringLiteral("분리하기"), this, Detach);
  fullScreenButton_ = iconButton(Glyph::Expand, QStringLiteral("전체화면"), this, FullScreen);
  close_ = iconButton(Glyph::Close, QStringLiteral("닫기"), this, Close);
  connect(detach_, &QAbstractButton::clicked, this, &ZemyoMusicVideoView::detachClicked);
  connect(fullScreenButton_, &QAbstractButton::clicked, this, &ZemyoMusicVideoView::toggleFullScreen);
  // Full screen is left first, so the view is back in its parent before the owner handles
  // closeClicked.
  connect(close_, &QAbstractButton::clicked, this, [this] {
    // In full screen, close first leaves it.
    if (fullScreen_) toggleFullScreen();
    emit closeClicked();
  });
  connect(picture_, &VideoView::doubleClicked, this, &ZemyoMusicVideoView::toggleFullScreen);
  // A single three-second shot: each mouse move restarts it through showOverlay, and its timeout
  // hides the bar and the cursor.
  overlayIdle_.setSingleShot(true);
  overlayIdle_.setInterval(3000);
  connect(&overlayIdle_, &QTimer::timeout, this, &ZemyoMusicVideoView::hideOverlay);
  // Moves over the picture and the bar tell that the mouse is in use (only while full screen
  // are they tracked without a button held).
  picture_->installEventFilter(this);
  controller_->installEventFilter(this);
  // An empty title and artist install the placeholder texts.
  setTitle({}, {});
}

bool ZemyoMusicVideoView::eventFilter(QObject* watched, QEvent* event) {
  // Moves are ignored outside full screen. Over the bar, the timer that showOverlay just started
  // is stopped, so the bar stays until the mouse moves onto the picture.
  if (fullScreen_ && event->type() == QEvent::MouseMove) {
    showOverlay();
    // Over the bar it stays: the member is using it.
    if (watched == controller_) overlayIdle_.stop();
  }
  // The event always passes on; the filter only watches.
  return QWidget::eventFilter(watched, event);
}

// Does nothing outside full screen. Otherwise it shows and raises the bar, restores the cursor
// that hideOverlay blanked, and restarts the idle timer.
void ZemyoMusicVideoView::showOverlay() {
  if (!fullScreen_) return;
  if (!controller_->isVisible()) {
    controller_->show();
    controller_->raise();
  }
  unsetCursor();
  picture_->unsetCursor();
  overlayIdle_.start();
}

void ZemyoMusicVideoView::hideOverlay() {
  if (!fullScreen_) return;
  // In full screen the picture covers the whole widget, so blanking its cursor hides the mouse
  // everywhere the bar used to be.
  controller_->hide();
  picture_->setCursor(Qt::BlankCursor);
}

void ZemyoMusicVideoView::setTitle(const QString& title, const QString& artist) {
  // An empty title still keeps the title prefix before its placeholder, while an empty artist
  // replaces the whole artist text with its own placeholder.
  title_->setText(QStringLiteral("곡명: ") + (title.isEmpty() ? QStringLiteral("재생중인 곡이 없습니다.") : title));
  artist_->setText(artist.isEmpty() ? QStringLiteral(" - 아티스트 정보가 없습니다.")
                                    : QStringLiteral("아티스트명: ") + artist);
}

// Both label texts are joined by a space, with prefixes and placeholders included.
QString ZemyoMusicVideoView::titleText() const { return title_->text() + " " + artist_->text(); }

void ZemyoMusicVideoView::setStatus(const QString& text) {
  status_->setText(text);
  // Empty text hides the status line. Raising keeps it above the picture, which has the same
  // rectangle.
  status_->setVisible(!text.isEmpty());
  status_->raise();
}

void ZemyoMusicVideoView::setPopupMode(bool on) {
  // In the detached window its own title band carries these buttons.
  popupMode_ = on;
  // The buttons show only when the view is neither detached nor full screen; toggleFullScreen
  // applies the same rule when it leaves full screen.
  for (SkinButton* b : {detach_, fullScreenButton_, close_}) b->setVisible(!on && !fullScreen_);
  layoutChildren();
}

SkinButton* ZemyoMusicVideoView::button(Button id) const {
  // Any id other than Detach and FullScreen gives the close button.
  return id == Detach ? detach_ : id == FullScreen ? fullScreenButton_ : close_;
}

void ZemyoMusicVideoView::resizeEvent(QResizeEvent*) { layoutChildren(); }

void ZemyoMusicVideoView::layoutChildren() {
  const int w = width(), h = height();
  // The 40-pixel head holds the two 18-pixel label rows from y 4. In full screen the head is 0 and
  // the labels hide.
  const int head = fullScreen_ ? 0 : 40;
  title_->setVisible(!fullScreen_);
  artist_->setVisible(!fullScreen_);
  title_->setGeometry(12, 4, std::max(0, w - 150), 18);
  artist_->setGeometry(12, 20, std::max(0, w - 150), 18);
  // The 31-pixel buttons are placed right to left, 33 apart, starting 4 pixels inside the right
  // edge: with w = 600, close sits at 563, full screen at 530 and detach at 497. Raising keeps
  // them above the picture.
  int x = w - 4;
  for (SkinButton* b : {close_, fullScreenButton_, detach_}) {
    x -= 33;
    b->move(x, 4);
    b->raise();
  }
  const int bar = controller_->height();
  // Full screen, the bar lies over the picture's foot instead of taking room from it.
  const int below = fullScreen_ ? 0 : bar;
  picture_->setGeometry(0, head, w, std::max(0, h - head - below));
  controller_->setGeometry(0, h - bar, w, bar);
  controller_->raise();
  // The status line has the picture's rectangle, so its centred text sits in the middle of the
  // picture.
  status_->setGeometry(0, head, w, std::max(0, h - head - below));
}

void ZemyoMusicVideoView::toggleFullScreen() {
  if (!fullScreen_) {
    fullScreen_ = true;
    // The parent and geometry are saved before setParent, because making the view a top-level
    // window changes both and leaving full screen restores them.
    parentBeforeFullScreen_ = parentWidget();
    geometryBeforeFullScreen_ = geometry();
    // The screen is read while the view still lies on its parent's screen. With no screen at all,
    // a 1280 × 720 rectangle is used.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
    for (SkinButton* b : {detach_, fullScreenButton_, close_}) b->hide();
    setGeometry(screen ? screen->geometry() : QRect(0, 0, 1280, 720));
    showFullScreen();
    setFocus();
    // Tracking lets moves with no button held reach eventFilter, so the hidden bar can come back.
    picture_->setMouseTracking(true);
    controller_->setMouseTracking(true);
  } else {
    fullScreen_ = false;
    QWidget* back = parentBeforeFullScreen_;
    parentBeforeFullScreen_ = nullptr;
    // With no saved parent, the view stays a top-level window.
    setParent(back, back ? Qt::Widget : Qt::Window);
    setGeometry(geometryBeforeFullScreen_);
    for (SkinButton* b : {detach_, fullScreenButton_, close_}) b->setVisible(!popupMode_);
    overlayIdle_.stop();
    picture_->setMouseTracking(false);
    controller_->setMouseTracking(false);
    controller_->show();
    picture_->unsetCursor();
    show();
    // Activation goes back to the former parent's window after the view rejoins it.
    if (back) back->activateWindow();
  }
  unsetCursor();
  layoutChildren();
  // Entering, the bar shows for a moment, then leaves the picture alone until the mouse moves.
  if (fullScreen_) showOverlay();
  emit fullScreenChanged(fullScreen_);
}

// Escape leaves full screen. Other keys, and Escape outside full screen, go to QWidget's handler.
void ZemyoMusicVideoView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && fullScreen_) {
    toggleFullScreen();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------
void HeldView::take(QWidget* owner, ZemyoMusicVideoView* view, bool popupMode) {
  view_ = view;
  // A null view only clears the held pointer.
  if (!view) return;
  // Reparenting moves the view into the owner. Popup mode decides whether the view shows its own
  // buttons or leaves them to the owner's band.
  view->setParent(owner);
  view->setPopupMode(popupMode);
  view->show();
}

void HeldView::setSide(QWidget* owner, QWidget* panel, int width) {
  side_ = panel;
  // A null panel takes no width, so place gives the whole area to the view.
  sideWidth_ = panel ? width : 0;
  if (!panel) return;
  panel->setParent(owner);
  panel->show();
}

void HeldView::place(const QRect& area) const {
  // The panel takes sideWidth_ at the right and the view gets the rest, never less than zero. For
  // example, 800 wide with a 240 panel gives the view 560 columns and puts the panel at x 560. A
  // view in full screen keeps its screen geometry.
  const int pictureWidth = std::max(0, area.width() - sideWidth_);
  if (view_ && !view_->fullScreen()) view_->setGeometry(area.x(), area.y(), pictureWidth, area.height());
  if (side_) side_->setGeometry(area.x() + pictureWidth, area.y(), sideWidth_, area.height());
}

ZemyoMusicVideoWnd::ZemyoMusicVideoWnd(QWidget* parent) : QWidget(parent) {
  paintBackground(this, Qt::black);
  setObjectName("videoArea");
}

void ZemyoMusicVideoWnd::takeView(ZemyoMusicVideoView* view) {
  // Popup mode is off here, so the view keeps its own detach, full-screen and close buttons.
  held_.take(this, view, false);
  relayout();
}

void ZemyoMusicVideoWnd::releaseView() { held_.release(); }

void ZemyoMusicVideoWnd::setSidePanel(QWidget* panel, int width) {
  held_.setSide(this, panel, width);
  relayout();
}

void ZemyoMusicVideoWnd::relayout() { held_.place(rect()); }

void ZemyoMusicVideoWnd::resizeEvent(QResizeEvent*) { relayout(); }

// ---------------------------------------------------------------------------------------------
namespace {
const QColor kPopupBand(113, 114, 121);

// A corner takes the diagonal cursor whose axis runs through it; a single edge takes the
// horizontal or the vertical cursor.
Qt::CursorShape resizeCursor(Qt::Edges e) {
  const bool left = e & Qt::LeftEdge, right = e & Qt::RightEdge, top = e & Qt::TopEdge,
             bottom = e & Qt::BottomEdge;
  if ((left && top) || (right && bottom)) return Qt::SizeFDiagCursor;
  if ((right && top) || (left && bottom)) return Qt::SizeBDiagCursor;
  return left || right ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}
}  // namespace

VideoPopupWnd::VideoPopupWnd(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setWindowTitle(QStringLiteral("제묘뮤직"));
  setWindowIcon(ui::skin::appIcon());
  paintBackground(this, kPopupBand);
  resize(780, 498);
  // The picture area's smallest size plus the caption band and the resize edges.
  setMinimumSize(482 + 2 * kResizeEdge, 268 + kCaptionBand + kResizeEdge);
  // Tracking lets mouseMoveEvent change the cursor over an edge even when no button is held.
  setMouseTracking(true);
  caption_ = new QLabel(this);
  caption_->setAttribute(Qt::WA_TransparentForMouseEvents);  // the band under it moves the window
  {
    QPalette p = caption_->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    caption_->setPalette(p);
  }
  // Smaller 20-pixel buttons with white glyphs, to suit the grey band.
  auto small = [this](Glyph glyph, const QString& tip, int id) {
    auto* b = new SkinButton(glyph, tip, this);
    b->setToolTip(tip);
    b->setProperty("controlId", id);
    b->setFixedSize(20, 20);
    b->setGlyphColor(Qt::white);
    return b;
  };
  minimise_ = small(Glyph::Minimise, QStringLiteral("최소화"), Minimise);
  attach_ = small(Glyph::Compact, QStringLiteral("결합하기"), Attach);
  fullScreen_ = small(Glyph::Expand, QStringLiteral("전체화면"), FullScreen);
  // Shown once the owner says there is an area to attach back to.
  attach_->hide();
  close_ = small(Glyph::Close, QStringLiteral("닫기"), Close);
  connect(minimise_, &QAbstractButton::clicked, this, &QWidget::showMinimized);
  connect(attach_, &QAbstractButton::clicked, this, &VideoPopupWnd::attachClicked);
  connect(fullScreen_, &QAbstractButton::clicked, this, [this] {
    // Full screen belongs to the view: the view leaves this window for the screen and later comes
    // back into it.
    if (auto* v = held_.view()) v->toggleFullScreen();
  });
  connect(close_, &QAbstractButton::clicked, this, [this] {
    // Full screen is left first, so the view is back in this window before the owner handles
    // closeClicked.
    if (auto* v = held_.view(); v && v->fullScreen()) v->toggleFullScreen();
    emit closeClicked();
  });
}

void VideoPopupWnd::takeView(ZemyoMusicVideoView* view) {
  // The window calls resizeEvent itself so the new view is placed at once, not at the next resize.
  held_.take(this, view, true);
  resizeEvent(nullptr);
}

void VideoPopupWnd::releaseView() { held_.release(); }

void VideoPopupWnd::setSidePanel(QWidget* panel, int width) {
  held_.setSide(this, panel, width);
  resizeEvent(nullptr);
}

SkinButton* VideoPopupWnd::button(Button id) const {
  switch (id) {
    case Minimise: return minimise_;
    case Attach: return attach_;
    case FullScreen: return fullScreen_;
    default: return close_;
  }
}

void VideoPopupWnd::setAttachable(bool on) {
  attach_->setVisible(on);
  // The button row is laid out again because hidden buttons take no slot.
  resizeEvent(nullptr);
}

void VideoPopupWnd::setCaption(const QString& text) {
  caption_->setText(text);
  // An empty caption falls back to the default window title.
  setWindowTitle(text.isEmpty() ? QStringLiteral("제묘뮤직") : text);
}

void VideoPopupWnd::resizeEvent(QResizeEvent*) {
  const int w = width();
  caption_->setGeometry(10, 6, std::max(0, w - 120), 20);
  int x = w - 6;
  // Buttons are placed right to left, skipping hidden ones, 22 apart from 6 pixels inside the
  // edge: with w = 780 and attach hidden, close sits at 752, full screen at 730 and minimise at
  // 708.
  for (SkinButton* b : {close_, fullScreen_, attach_, minimise_}) {
    if (b->isHidden()) continue;
    x -= 22;
    b->move(x, 6);
  }
  // A thin band of the caption's colour stays around the content: the edges the mouse resizes by.
  held_.place(QRect(kResizeEdge, kCaptionBand, std::max(0, w - 2 * kResizeEdge),
                    std::max(0, height() - kCaptionBand - kResizeEdge)));
}

Qt::Edges VideoPopupWnd::edgesAt(QPoint at) const {
  Qt::Edges e;
  // A maximised or full-screen window has no edges to resize by. Left is tested before right and
  // top before bottom, and a corner sets two flags.
  if (isMaximized() || isFullScreen()) return e;
  if (at.x() < kResizeEdge)
    e |= Qt::LeftEdge;
  else if (at.x() >= width() - kResizeEdge)
    e |= Qt::RightEdge;
  if (at.y() < kResizeEdge)
    e |= Qt::TopEdge;
  else if (at.y() >= height() - kResizeEdge)
    e |= Qt::BottomEdge;
  return e;
}

void VideoPopupWnd::closeEvent(QCloseEvent* event) {
  // Closing the window from the desktop stops the video like the close button.
  event->ignore();
  emit closeClicked();
}

void VideoPopupWnd::mousePressEvent(QMouseEvent* event) {
  // Both drag states reset on each press, so a press that the window system takes over leaves
  // nothing for mouseMoveEvent to follow.
  dragFrom_ = {};
  resizing_ = {};
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint(), global = event->globalPosition().toPoint();
  // The window system moves and resizes where it offers to (it knows the monitors' edges and
  // works under Wayland too); elsewhere this window follows the mouse itself.
  if (const Qt::Edges edges = edgesAt(at)) {
    // When the system resize starts, the window system owns the gesture. Otherwise the press point
    // and geometry are kept for mouseMoveEvent.
    if (windowHandle() && windowHandle()->startSystemResize(edges)) return;
    resizing_ = edges;
    pressedAt_ = global;
    geometryAtPress_ = geometry();
  } else if (at.y() < kCaptionBand && !isMaximized()) {
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    // The offset is taken from the frame's top-left, so move keeps the grabbed point under the
    // mouse.
    dragFrom_ = global - frameGeometry().topLeft();
  }
}

void VideoPopupWnd::mouseMoveEvent(QMouseEvent* event) {
  const QPoint global = event->globalPosition().toPoint();
  // With no left button held, a move only sets the cursor for the edge under the mouse.
  if (!(event->buttons() & Qt::LeftButton)) {
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    if (edges)
      setCursor(resizeCursor(edges));
    else
      unsetCursor();
    return;
  }
  if (resizing_) {
    // The edge follows the mouse; the opposite edge stays, also at the smallest size.
    const QPoint d = global - pressedAt_;
    QRect r = geometryAtPress_;
    const int minW = minimumWidth(), minH = minimumHeight();
    // Each edge is clamped so the size never drops below the minimum: dragging the left edge of a
    // window spanning 0..599 right by 300 with minW 500 stops at 599 − 500 + 1 = 100, which keeps
    // 500 columns.
    if (resizing_ & Qt::LeftEdge) r.setLeft(std::min(r.left() + d.x(), r.right() - minW + 1));
    if (resizing_ & Qt::RightEdge) r.setRight(std::max(r.right() + d.x(), r.left() + minW - 1));
    if (resizing_ & Qt::TopEdge) r.setTop(std::min(r.top() + d.y(), r.bottom() - minH + 1));
    if (resizing_ & Qt::BottomEdge) r.setBottom(std::max(r.bottom() + d.y(), r.top() + minH - 1));
    setGeometry(r);
  } else if (!dragFrom_.isNull()) {
    // Moves the window by the stored offset, so the frame follows the mouse.
    move(global - dragFrom_);
  }
}

void VideoPopupWnd::childEvent(QChildEvent* event) {
  QWidget::childEvent(event);
  // Children show this window's cursor unless they have their own: a resize cursor must not
  // follow the mouse from an edge onto the content.
  if (event->added() && event->child()->isWidgetType())
    event->child()->installEventFilter(this);
  else if (event->removed())
    event->child()->removeEventFilter(this);
}

bool VideoPopupWnd::eventFilter(QObject* watched, QEvent* event) {
  // When the mouse enters any watched child, this window's cursor is cleared, unless a resize is
  // running.
  if (event->type() == QEvent::Enter && !resizing_) unsetCursor();
  return QWidget::eventFilter(watched, event);
}

void VideoPopupWnd::mouseReleaseEvent(QMouseEvent*) {
  // Ends any drag or resize that the window ran itself.
  dragFrom_ = {};
  resizing_ = {};
}

void VideoPopupWnd::mouseDoubleClickEvent(QMouseEvent* event) {
  // A left double click in the caption band, off the edges, switches between maximised and normal.
  if (event->button() != Qt::LeftButton || event->position().y() >= kCaptionBand ||
      edgesAt(event->position().toPoint()))
    return;
  if (isMaximized())
    showNormal();
  else
    showMaximized();
}

}  // namespace ui::video
