/*
 * Runs the mini panel's window: it reads the player's state from the shared channel once in
 * create, then keeps local copies that posted player messages and the member's own presses update.
 * Every press becomes a request posted to the player's window, and every state change goes through
 * stateChanged, which prints one status line and repaints. Mouse events are converted from pixels
 * to panel units and resolved by PanelLayout, the same path that posted button messages take. When
 * the player cannot be reached, or the window closes, the whole program quits.
 */
#include "deskband/zemyo_music_window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolTip>
#include <cstdio>

#include "app/channels/outside_messages.h"
#include "app/startup/single_instance.h"
#include "platform/window_endpoint.h"
#include "ui/skin/glyphs.h"
#include "ui/skin/palette.h"
#include "vexil/log.h"

using deskband::Part;

namespace {

// Turns a layout box into pixels; for example, a button {28, 1, 22, 22} becomes (42, 1.5, 33, 33).
QRectF scaled(const deskband::Box& b) {
  const double s = CZemyoMusicWindow::kScale;
  return QRectF(b.x * s, b.y * s, b.w * s, b.h * s);
}

// Part::Slider and Part::None get the empty string, which makes event hide any tooltip.
const char* tipText(Part part) {
  switch (part) {
    case Part::Previous:
      return "이전";
    case Part::PlayPause:
      return "재생/일시정지";
    case Part::Next:
      return "다음";
    case Part::Volume:
      return "볼륨";
    case Part::Information:
      return "재생곡정보";
    case Part::Restore:
      return "이전실행모드로 전환";
    default:
      return "";
  }
}

}  // namespace

// The member order matters here: edge_ is read from the saved setting before layout_, which is
// built from it.
CZemyoMusicWindow::CZemyoMusicWindow(platform::MessageLoop* loop)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      loop_(loop),
      edge_(deskband::savedEdge()),
      layout_(deskband::upright(edge_)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setMouseTracking(true);
  setWindowTitle(QString::fromUtf8(panel::kPanelTitle));
  // The handle is registered first; create, the destructor and the posted messages all use hwnd_.
  hwnd_ = platform::registerWindow(this, loop_);
  setFixedSize(int(layout_.width() * kScale), int(layout_.height() * kScale));
}

// The endpoint goes first, so the window stops being reachable before its channel word is cleared
// and it is unregistered.
CZemyoMusicWindow::~CZemyoMusicWindow() {
  endpoint_.reset();
  // The band-window word is ours only while it names this window.
  if (channel_.valid() && channel_.bandWindow() == hwnd_) channel_.write(PanelChannel::kBandWindow, 0);
  channel_.close();
  platform::unregisterWindow(hwnd_);
}

// The checks run in order and each failure undoes what came before: the channel must exist, the
// player must want a panel, and no other panel may hold the endpoint. Only then is this window's
// handle published and the player's state copied.
bool CZemyoMusicWindow::create() {
  if (!channel_.open()) {
    vexil::log("zemyomusicdeskband the player's channel does not exist");
    return false;
  }
  if (!channel_.bandWanted()) {
    vexil::log("zemyomusicdeskband the player does not want the panel");
    channel_.close();
    return false;
  }
  endpoint_ = std::make_unique<platform::WindowEndpoint>(panel::kPanelTitle, hwnd_, outside::panelAccepts);
  if (!endpoint_->valid()) {
    vexil::log("zemyomusicdeskband another panel is showing");
    endpoint_.reset();
    channel_.close();
    return false;
  }
  channel_.write(PanelChannel::kBandWindow, hwnd_);
  muted_ = channel_.mute();
  volume_ = channel_.volume();
  playing_ = channel_.playing();
  // Passes the handle in lParam so the player learns which window to send its updates to.
  postToPlayer(panel::UM_BAND_CREATED, 0, static_cast<std::intptr_t>(hwnd_));
  placeAtEdge();
  stateChanged();
  return true;
}

// Returns quietly when there is no channel or the player's word is zero. A player that has a word
// but cannot be found, or that refuses the post, makes the panel close itself.
void CZemyoMusicWindow::postToPlayer(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
  // The player's window word is read at every post: a player that started meanwhile owns it now.
  if (!channel_.valid() || channel_.playerWindow() == 0) return;
  auto player = platform::findWindow(kMainWindowTitle);
  if (player && player->post(msg, wParam, lParam)) return;
  // No player to serve: a panel without its player only misleads.
  vexil::log("zemyomusicdeskband the player cannot be reached; closing");
  // The close is queued, so it runs after the current press or message handler returns rather than
  // inside it.
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// This is the single place a state change ends up: every change prints the status line and
// schedules a repaint.
void CZemyoMusicWindow::stateChanged() {
  // One line per change for whoever started the panel (scripts and tests read it).
  std::printf("view playing=%d mute=%d volume=%d mode=%s edge=%s\n", playing_ ? 1 : 0, muted_ ? 1 : 0,
              volume_, volumeMode_ ? "volume" : "compact", deskband::edgeName(edge_));
  std::fflush(stdout);
  update();
}

platform::LRESULT CZemyoMusicWindow::handleMessage(std::uint32_t msg, platform::WPARAM wParam,
                                                   platform::LPARAM lParam) {
  switch (msg) {
    case panel::UM_PLAYER_MUTE:
      muted_ = wParam != 0;
      stateChanged();
      return 0;
    case panel::UM_PLAYER_VOLUME:
      // Values above 100 are capped at 100.
      volume_ = std::min<int>(static_cast<int>(wParam), 100);
      stateChanged();
      return 0;
    case panel::UM_PLAYER_PLAYING:
      playing_ = wParam != 0;
      stateChanged();
      return 0;
    case panel::WM_CLOSE:
      close();
      return 0;
    case panel::WM_LBUTTONDOWN:
      // lParam packs x in the low 16 bits and y in the high 16 bits. For example, 0x000C0020 gives
      // (32, 12), which lands on Previous in a horizontal strip.
      press(static_cast<int>(lParam & 0xFFFF), static_cast<int>((lParam >> 16) & 0xFFFF));
      return 0;
    case panel::WM_LBUTTONUP:
      release();
      return 0;
    // Messages not handled here are ignored and answered with 0.
    default:
      return 0;
  }
}

void CZemyoMusicWindow::press(int x, int y) {
  switch (layout_.hit(x, y, volumeMode_)) {
    case Part::Previous:
      postToPlayer(panel::UM_BAND_PREVIOUS);
      return;
    case Part::PlayPause:
      // The image flips at once; the player's answer confirms it.
      playing_ = !playing_;
      stateChanged();
      postToPlayer(panel::UM_BAND_PLAY_PAUSE, playing_ ? 1 : 0);
      return;
    case Part::Next:
      postToPlayer(panel::UM_BAND_NEXT);
      return;
    case Part::Volume:
      // The first press only opens the slider; once it is open, each further press toggles mute.
      if (volumeMode_) {
        muted_ = !muted_;
        stateChanged();
        postToPlayer(panel::UM_BAND_MUTE, muted_ ? 1 : 0);
      } else {
        volumeMode_ = true;
        stateChanged();
      }
      return;
    case Part::Information: {
      // Sends the panel's top-left screen point, packed as y in the high 16 bits and x in the low
      // 16 bits, the same layout as the button messages.
      const QPoint origin = mapToGlobal(QPoint(0, 0));
      postToPlayer(panel::UM_BAND_NOW_PLAYING, 0,
                   (static_cast<std::intptr_t>(origin.y() & 0xFFFF) << 16) | (origin.x() & 0xFFFF));
      return;
    }
    case Part::Restore:
      postToPlayer(panel::UM_BAND_RESTORE);
      return;
    // The volume is set at the first press. The grab keeps mouse moves and the release arriving
    // even after the pointer leaves the strip.
    case Part::Slider:
      setVolumeFromPoint(x, y, false);
      dragging_ = true;
      grabMouse();
      return;
    case Part::None:
      // A press beside the slider puts the buttons back.
      if (volumeMode_) {
        volumeMode_ = false;
        stateChanged();
      }
      return;
  }
}

// A volume of 0 counts as muted and any other value unmutes. lParam tells the player whether this
// is the final value (1) or a value during a drag (0).
void CZemyoMusicWindow::setVolumeFromPoint(int x, int y, bool released) {
  volume_ = layout_.volumeAt(x, y);
  muted_ = volume_ == 0;
  stateChanged();
  postToPlayer(panel::UM_BAND_VOLUME, static_cast<std::uintptr_t>(volume_), released ? 1 : 0);
}

void CZemyoMusicWindow::drag(int x, int y) {
  if (dragging_) setVolumeFromPoint(x, y, false);
}

// Without a drag in progress a release does nothing. A drag ends by sending the last volume again,
// marked as final.
void CZemyoMusicWindow::release() {
  if (!dragging_) return;
  dragging_ = false;
  releaseMouse();
  postToPlayer(panel::UM_BAND_VOLUME, static_cast<std::uintptr_t>(volume_), 1);
}

// Only the left button presses. Pixels become units by dividing by kScale, so the pixel (48, 18)
// becomes (32, 12).
void CZemyoMusicWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPointF u = toUnits(e->position());
  press(int(u.x()), int(u.y()));
}

void CZemyoMusicWindow::mouseMoveEvent(QMouseEvent* e) {
  const QPointF u = toUnits(e->position());
  const int x = int(u.x()), y = int(u.y());
  if (dragging_) {
    drag(x, y);
    return;
  }
  Part over = layout_.hit(x, y, volumeMode_);
  // Volume mode closes as soon as the pointer is outside both the buttons and the slider zone; the
  // hover is then looked up again in compact mode.
  if (volumeMode_ && over == Part::None && !layout_.sliderZone().contains(x, y)) {
    volumeMode_ = false;  // the pointer left the slider: back to the buttons
    stateChanged();
    over = layout_.hit(x, y, false);
  }
  // The slider has no hover highlight, and a repaint happens only when the hovered part changes.
  if (over == Part::Slider) over = Part::None;
  if (over != hover_) {
    hover_ = over;
    update();
  }
}

void CZemyoMusicWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) release();
}

void CZemyoMusicWindow::leaveEvent(QEvent*) {
  hover_ = Part::None;
  // During a drag the grab keeps events coming, so leaving the window must not close the slider
  // under the pointer.
  if (volumeMode_ && !dragging_) {
    volumeMode_ = false;
    stateChanged();
  }
  update();
}

QString CZemyoMusicWindow::toolTipAt(int x, int y) const {
  const Part part = layout_.hit(x, y, volumeMode_);
  return QString::fromUtf8(tipText(part));
}

// Tooltips are answered here, and returning true keeps the base class from showing its own.
bool CZemyoMusicWindow::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const QPointF u = toUnits(help->pos());
    const QString tip = toolTipAt(int(u.x()), int(u.y()));
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, this);
    return true;
  }
  return QWidget::event(e);
}

void CZemyoMusicWindow::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  // The panel is the program: closed, it ends (a tool window alone would not end the loop).
  QCoreApplication::quit();
}

// The group makes the four edge actions exclusive, with the current edge checked. It is parented
// to the stack menu, so it goes away with the menu once exec returns.
void CZemyoMusicWindow::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  menu.setStyleSheet(ui::skin::styleSheet());
  auto* group = new QActionGroup(&menu);
  const std::pair<deskband::Edge, const char*> edges[] = {{deskband::Edge::Bottom, "화면 아래쪽에 두기"},
                                                          {deskband::Edge::Top, "화면 위쪽에 두기"},
                                                          {deskband::Edge::Left, "화면 왼쪽에 두기"},
                                                          {deskband::Edge::Right, "화면 오른쪽에 두기"}};
  for (const auto& [edge, text] : edges) {
    QAction* a = menu.addAction(QString::fromUtf8(text));
    a->setCheckable(true);
    a->setChecked(edge == edge_);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, edge = edge] { setEdge(edge); });
  }
  menu.addSeparator();
  // Sends the same request as the Restore button.
  connect(menu.addAction(QString::fromUtf8("플레이어 보기")), &QAction::triggered, this,
          [this] { postToPlayer(panel::UM_BAND_RESTORE); });
  menu.exec(e->globalPos());
}

// The order matters: the layout is rebuilt before the size is set, and the size is set before
// placeAtEdge reads width() and height(). Volume mode is dropped because the slider's place
// depends on the direction.
void CZemyoMusicWindow::setEdge(deskband::Edge edge) {
  edge_ = edge;
  deskband::saveEdge(edge);
  layout_ = deskband::PanelLayout(deskband::upright(edge));
  volumeMode_ = false;
  setFixedSize(int(layout_.width() * kScale), int(layout_.height() * kScale));
  placeAtEdge();
  stateChanged();
}

// Uses the primary screen's available area. QRect's right() and bottom() are the last pixel
// inside, hence the +1 on the flush edges. For example, with an area of 1920 x 1040 and a 288 x 36
// strip at the bottom, the window sits at (1619, 1004) and its last row is 1039.
void CZemyoMusicWindow::placeAtEdge() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const int margin = 12;
  QPoint at;
  switch (edge_) {
    case deskband::Edge::Bottom:
      at = {area.right() - width() - margin, area.bottom() - height() + 1};
      break;
    case deskband::Edge::Top:
      at = {area.right() - width() - margin, area.top()};
      break;
    case deskband::Edge::Left:
      at = {area.left(), area.bottom() - height() - margin};
      break;
    case deskband::Edge::Right:
      at = {area.right() - width() + 1, area.bottom() - height() - margin};
      break;
  }
  move(at);
}

// The gradient runs across the thickness: top to bottom on a horizontal strip and left to right on
// an upright one. The half-pixel inset keeps the 1-pixel frame on whole pixels.
void CZemyoMusicWindow::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.setRenderHint(QPainter::Antialiasing);
  const auto& pal = ui::skin::palette();
  // The strip: a rounded dark body with a hairline frame and a faint top light.
  const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient bg(0, 0, layout_.vertical() ? width() : 0, layout_.vertical() ? 0 : height());
  bg.setColorAt(0, ui::skin::mix(pal.title, pal.raised, 40));
  bg.setColorAt(1, pal.window);
  g.setPen(QPen(pal.frame, 1));
  g.setBrush(bg);
  g.drawRoundedRect(body, 6, 6);

  ui::skin::paintGlyph(g, ui::skin::Glyph::AppIcon, scaled(layout_.logo()), Qt::white);
  const auto sep = scaled(layout_.separator());
  // Adds half a pixel on the separator's thin side only.
  g.fillRect(sep.adjusted(0, 0, layout_.vertical() ? 0 : 0.5, layout_.vertical() ? 0.5 : 0), pal.frame);

  auto drawButton = [&](Part part, ui::skin::Glyph glyph, bool accent = false) {
    const QRectF box = scaled(layout_.button(part));
    if (hover_ == part) {
      g.setPen(Qt::NoPen);
      g.setBrush(pal.raised);
      g.drawEllipse(box.adjusted(1, 1, -1, -1));
    }
    const QColor colour = accent           ? (hover_ == part ? pal.accentHover : pal.accent)
                          : hover_ == part ? pal.text
                                           : pal.textDim;
    // Leaves the glyph 56 % of the square: a 33-pixel button gets about 7.3 pixels of inset on
    // each side.
    const double inset = box.width() * 0.22;
    ui::skin::paintGlyph(g, glyph, box.adjusted(inset, inset, -inset, -inset), colour);
  };
  drawButton(Part::Previous, ui::skin::Glyph::Previous);
  drawButton(Part::PlayPause, playing_ ? ui::skin::Glyph::Pause : ui::skin::Glyph::Play, true);
  drawButton(Part::Next, ui::skin::Glyph::Next);
  drawButton(Part::Volume, muted_ ? ui::skin::Glyph::Mute : ui::skin::Glyph::Volume);
  if (volumeMode_) {
    // The slider: a rounded track, its filled part in the accent colour, the knob on top.
    const double s = kScale;
    // Both directions widen the one-unit track by 1.5 pixels on each side, since 1.5 * s / 1.5
    // equals s, which is 1.5.
    auto thick = [&](QRectF r) {
      return layout_.vertical() ? r.adjusted(-1.5 * s / 1.5, 0, 1.5 * s / 1.5, 0)
                                : r.adjusted(0, -1.5, 0, 1.5);
    };
    g.setPen(Qt::NoPen);
    g.setBrush(pal.frame);
    g.drawRoundedRect(thick(scaled(layout_.sliderTrack())), 1.5, 1.5);
    g.setBrush(muted_ ? pal.textDisabled : pal.accent);
    g.drawRoundedRect(thick(scaled(layout_.sliderFill(volume_))), 1.5, 1.5);
    g.setBrush(pal.text);
    g.drawEllipse(scaled(layout_.knob(volume_)));
  } else {
    drawButton(Part::Information, ui::skin::Glyph::Album);
    drawButton(Part::Restore, ui::skin::Glyph::Expand);
  }
}
