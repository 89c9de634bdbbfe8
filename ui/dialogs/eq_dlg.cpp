/*
 * Implements the equaliser dialog on the shared frame. The current mode, the mode to restore on
 * switching on and the ten band gains all live in Global. Every action edits them there, pushes
 * gains to the playing song through setBand_ and then calls showState, which redraws the buttons,
 * the name and the sliders from Global. The constructor snapshots those three values so cancel or
 * close can write them back and reapply them, while OK saves Global. BandSlider reports the
 * member's moves through moved, which becomes moveBand. Its setValue emits nothing, so redrawing
 * causes no loop.
 */
#include "ui/dialogs/eq_dlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "audio/engine/equaliser.h"
#include "settings/global.h"
#include "ui/dialogs/look.h"
#include "vexil/log.h"

namespace {
constexpr int kOnCommand = 10002, kOffCommand = 10003, kResetCommand = 10005;
// The track runs from 8 pixels below the top to 8 above the bottom. valueAt and paintEvent use the
// same span.
constexpr int kTrackTop = 8, kTrackBottomGap = 8;
// Indexed by band 0..9. The names serve as both the labels under the sliders and the sliders'
// accessible names.
const char* kBandNames[10] = {"63", "125", "250", "500", "1K", "2K", "4K", "8K", "12.5K", "16K"};
}  // namespace

BandSlider::BandSlider(int band, QWidget* parent) : QWidget(parent), band_(band) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(QString::fromUtf8(kBandNames[band]));
}

void BandSlider::setValue(int v) {
  // Clamped to -12..12, and no moved signal is emitted.
  value_ = std::clamp(v, -kMax, kMax);
  update();
}

int BandSlider::valueAt(int y) const {
  const int top = kTrackTop, bottom = height() - kTrackBottomGap;
  // share is 0 at the track top and 1 at its bottom, and y beyond the track clamps to the nearer
  // end. For a 156-high slider the track is 8..148: y=78 gives 12-0.5*24 = 0, and y=8 gives +12.
  const double share = double(std::clamp(y, top, bottom) - top) / std::max(bottom - top, 1);
  return static_cast<int>(std::lround(kMax - share * 2 * kMax));
}

void BandSlider::moveTo(int v) {
  v = std::clamp(v, -kMax, kMax);
  // An unchanged value emits nothing, so dragging within one step's pixels signals once.
  if (v == value_) return;
  value_ = v;
  update();
  emit moved(band_, value_);
}

void BandSlider::mousePressEvent(QMouseEvent* e) { moveTo(valueAt(e->position().toPoint().y())); }
void BandSlider::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() & Qt::LeftButton) moveTo(valueAt(e->position().toPoint().y()));
}
void BandSlider::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Up) moveTo(value_ + 1);
  else if (e->key() == Qt::Key_Down) moveTo(value_ - 1);
  else QWidget::keyPressEvent(e);
}
// Moves one step per wheel event, whatever the size of the delta.
void BandSlider::wheelEvent(QWheelEvent* e) { moveTo(value_ + (e->angleDelta().y() > 0 ? 1 : -1)); }

void BandSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& c = look::colours();
  const double x = width() / 2.0, top = kTrackTop, bottom = height() - kTrackBottomGap;
  const double zero = (top + bottom) / 2;
  // The inverse of valueAt: +12 lands at the top and -12 at the bottom. The accent bar is drawn
  // from the middle, at 0 dB, to the handle.
  const double y = top + (kMax - value_) * (bottom - top) / (2.0 * kMax);
  p.setPen(QPen(c.frame, 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(x, top), QPointF(x, bottom));
  p.setPen(QPen(c.accent, 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(x, zero), QPointF(x, y));
  p.setPen(hasFocus() ? QPen(c.text, 2) : Qt::NoPen);
  p.setBrush(c.text);
  p.drawEllipse(QPointF(x, y), 6, 6);
}

QString CEQDlg::nameOf(int mode) {
  // Modes out of range give an empty string. Doubled ampersands in a preset name become single
  // ones.
  if (mode < 0 || mode > audio::EqLastPreset) return {};
  return QString::fromUtf8(audio::eqPresets()[static_cast<size_t>(mode)].name).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

CEQDlg::CEQDlg(BandSetter setBand, QWidget* parent)
    : CDialogFrame("CEQDlg", QStringLiteral("이퀄라이저"), QSize(470, 330), parent), setBand_(std::move(setBand)) {
  const Global& g = Global::instance();
  // Snapshot restored by cancel or close.
  openMode_ = g.eqMode_;
  openPrevMode_ = g.eqPrevMode_;
  openGains_ = g.eqPreset_;
  logState("EQDlg::OnInit");

  on_ = look::cancelButton(QStringLiteral("ON"), this);
  off_ = look::cancelButton(QStringLiteral("OFF"), this);
  on_->setGeometry(20, 52, 50, 28);
  off_->setGeometry(74, 52, 50, 28);
  connect(on_, &QAbstractButton::clicked, this, [this] { onCommand(kOnCommand); });
  connect(off_, &QAbstractButton::clicked, this, [this] { onCommand(kOffCommand); });
  preset_ = look::cancelButton(QStringLiteral("프리셋 ▾"), this);
  preset_->setGeometry(140, 52, 100, 28);
  menu_ = new QMenu(this);
  // Lists modes 3 through EqLastPreset, each as command 1111+mode-3. Modes below 3 are not
  // offered.
  for (int mode = 3; mode <= audio::EqLastPreset; ++mode) {
    QAction* a = menu_->addAction(nameOf(mode));
    a->setData(kFirstPresetCommand + mode - 3);
    connect(a, &QAction::triggered, this, [this, mode] { onCommand(kFirstPresetCommand + mode - 3); });
  }
  connect(preset_, &QAbstractButton::clicked, this, [this] { menu_->popup(preset_->mapToGlobal(QPoint(0, preset_->height()))); });
  name_ = look::label({}, this, look::bold());
  name_->setGeometry(250, 56, 120, 20);
  auto* resetButton = look::cancelButton(QStringLiteral("초기화"), this);
  resetButton->setGeometry(width() - 86, 52, 66, 28);
  connect(resetButton, &QAbstractButton::clicked, this, [this] { onCommand(kResetCommand); });

  const QString scale[3] = {QStringLiteral("+12 dB"), QStringLiteral("0 dB"), QStringLiteral("-12 dB")};
  // Label centres at 100, 170 and 240 line up with the track top, the 0 dB middle and the track
  // bottom of sliders placed at y 92 with height 156.
  for (int i = 0; i < 3; ++i) {
    auto* l = look::label(scale[i], this, look::font(13), true);
    l->setGeometry(14, 92 + i * 70, 44, 16);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  for (int b = 0; b < 10; ++b) {
    auto* s = new BandSlider(b, this);
    // Sliders sit 38 apart from x 66. Each 42-wide label at 60+38b shares its centre, 81+38b, with
    // its 30-wide slider.
    s->setGeometry(66 + b * 38, 92, 30, 156);
    s->setValue(g.eqPreset_[static_cast<size_t>(b)]);
    sliders_[static_cast<size_t>(b)] = s;
    connect(s, &BandSlider::moved, this, [this](int band, int v) { moveBand(band, v); });
    auto* l = look::label(QString::fromUtf8(kBandNames[b]), this, look::font(13), true);
    l->setGeometry(60 + b * 38, 250, 42, 16);
    l->setAlignment(Qt::AlignCenter);
  }
  setButtons(QStringLiteral("확인"), QStringLiteral("취소"));
  showState();
}

QAbstractButton* CEQDlg::onButton() const { return on_; }
QAbstractButton* CEQDlg::offButton() const { return off_; }
bool CEQDlg::isOn() const { return Global::instance().eqMode_ != audio::EqOff; }

QString CEQDlg::shownName() const { return name_->text(); }

void CEQDlg::logState(const char* op) const {
  const Global& g = Global::instance();
  vexil::log("%s EQMode = %d, LastEQMode = %d, 63=%d, 125=%d, 1k=%d, 2k=%d", op, g.eqMode_, g.eqPrevMode_,
             g.eqPreset_[0], g.eqPreset_[1], g.eqPreset_[4], g.eqPreset_[5]);
}

void CEQDlg::showState() {
  const Global& g = Global::instance();
  on_->setFixed(g.eqMode_ != audio::EqOff);
  off_->setFixed(g.eqMode_ == audio::EqOff);
  // While off, the name of the preset that comes back when switched on.
  const int named = g.eqMode_ == audio::EqOff ? g.eqPrevMode_ : g.eqMode_;
  // Only the user curve and presets 3 and up get a name. Any other mode shows none.
  name_->setText(named == audio::EqUser || named >= 3 ? nameOf(named) : QString());
  for (int b = 0; b < 10; ++b) sliders_[static_cast<size_t>(b)]->setValue(g.eqPreset_[static_cast<size_t>(b)]);
}

void CEQDlg::applyAll(bool flat) {
  if (!setBand_) return;
  const Global& g = Global::instance();
  // Flat sends 0 to every band, which is how off is heard, without touching the stored gains.
  for (int b = 0; b < 10; ++b) setBand_(flat ? 0 : g.eqPreset_[static_cast<size_t>(b)], b);
}

void CEQDlg::switchOn() {
  Global& g = Global::instance();
  if (g.eqMode_ != audio::EqOff) return;
  // Returns to the previous mode, or to the user curve when there was none. applyEqPreset then
  // runs on the settings before all bands are sent.
  g.eqMode_ = g.eqPrevMode_ != audio::EqOff ? g.eqPrevMode_ : audio::EqUser;
  audio::applyEqPreset(g);
  applyAll(false);
  showState();
}

void CEQDlg::switchOff() {
  Global& g = Global::instance();
  if (g.eqMode_ == audio::EqOff) return;
  // Kept so that switchOn can return to this mode.
  g.eqPrevMode_ = g.eqMode_;
  g.eqMode_ = audio::EqOff;
  applyAll(true);
  showState();
}

void CEQDlg::choosePreset(int mode) {
  if (mode < 3 || mode > audio::EqLastPreset) return;
  Global& g = Global::instance();
  g.eqMode_ = mode;
  audio::applyEqPreset(g);
  applyAll(false);
  showState();
}

void CEQDlg::moveBand(int band, int step) {
  if (band < 0 || band >= 10) return;
  Global& g = Global::instance();
  step = std::clamp(step, -BandSlider::kMax, BandSlider::kMax);
  if (g.eqMode_ != audio::EqUser) {
    // The first move in another mode makes the curve the member's own; while off it switches on.
    const bool wasOff = g.eqMode_ == audio::EqOff;
    g.eqMode_ = audio::EqUser;
    // Leaving off re-sends all ten stored gains, because the engine was holding them flat. From a
    // preset, only the moved band is sent below.
    if (wasOff) applyAll(false);
  }
  g.eqPreset_[static_cast<size_t>(band)] = step;
  if (setBand_) setBand_(step, band);
  showState();
}

void CEQDlg::reset() {
  Global& g = Global::instance();
  g.eqMode_ = audio::EqUser;
  // All gains become zero under the user mode and are pushed to every band.
  g.eqPreset_ = {};
  applyAll(false);
  showState();
}

void CEQDlg::onCommand(int command) {
  Global& g = Global::instance();
  // Twelve numbers, 1111..1122, map to presets 3..14. choosePreset drops any above EqLastPreset.
  if (command >= kFirstPresetCommand && command < kFirstPresetCommand + 12) {
    record("OnCommand", std::to_string(command) + ":0");
    choosePreset(3 + command - kFirstPresetCommand);
    return;
  }
  switch (command) {
    // On, off and reset return without reaching the frame, so the dialog stays open.
    case kOnCommand: record("OnCommand", "10002:0"); switchOn(); return;
    case kOffCommand: record("OnCommand", "10003:0"); switchOff(); return;
    case kResetCommand: record("OnCommand", "10005:0"); reset(); return;
    case kOkCommand:
      logState("EQDlg::OnOK");
      g.save();
      break;
    case kCancelCommand:
    case kCloseCommand:
      // Writes back the snapshot from construction and reapplies it, flat if the dialog opened
      // while off. Nothing is saved.
      g.eqMode_ = openMode_;
      g.eqPrevMode_ = openPrevMode_;
      g.eqPreset_ = openGains_;
      applyAll(openMode_ == audio::EqOff);
      break;
    default: break;
  }
  // OK, cancel, close and unknown commands reach the frame, which records them. The frame ends the
  // dialog only for OK, cancel and close.
  CDialogFrame::onCommand(command);
}
