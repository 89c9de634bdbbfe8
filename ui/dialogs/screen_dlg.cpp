/*
 * Builds the screen settings dialog, which previews its choices at once. Choosing a background
 * writes Global::backgroundType_ straight away, retickets the controls from it through showChoice
 * and emits backgroundChanged. Moving the slider changes only the local transparency_ and emits
 * opacityChanged. The constructor keeps the saved background and transparency. OK writes the
 * transparency and saves; cancel or close writes back the saved background, saves and re-emits
 * both saved values.
 */
#include "ui/dialogs/screen_dlg.h"

#include <QLabel>

#include "settings/global.h"
#include "ui/dialogs/look.h"
#include "ui/widgets/skin_slider.h"

namespace {
QLabel* section(const QString& text, int y, QWidget* parent) {
  auto* l = look::label(text, parent, look::bold());
  l->setGeometry(20, y, 300, 20);
  return l;
}
}  // namespace

QColor CScreenDlg::backgroundColour(int type) {
  static const QColor colours[kSwatches] = {{0x1d, 0x2b, 0x3a}, {0x3a, 0x1d, 0x2e}, {0x1f, 0x3a, 0x2c}, {0x3b, 0x30, 0x1c},
                                            {0x2a, 0x22, 0x3f}, {0x12, 0x12, 0x14}, {0x45, 0x48, 0x52}};
  // Types 1..7 map to colours[type − 1]; any other type gives an invalid QColor.
  return type >= 1 && type <= kSwatches ? colours[type - 1] : QColor();
}

CScreenDlg::CScreenDlg(QWidget* parent)
    : CDialogFrame("CScreenDlg", QStringLiteral("플레이어 화면 설정"), QSize(442, 330), parent) {
  setWindowTitle(QStringLiteral("플레이어 화면 설정"));
  const Global& g = Global::instance();
  // Kept so cancel can put the background and the opacity back.
  savedBackground_ = g.backgroundType_;
  savedTransparency_ = g.transparency_;
  transparency_ = g.transparency_;
  section(QStringLiteral("플레이어 스타일 설정"), 60, this);
  default_ = look::check(QStringLiteral("기본(앨범이미지로 변경)"), this);
  default_->setGeometry(20, 90, 250, 20);
  connect(default_, &QAbstractButton::clicked, this, [this] { onCommand(kDefaultCommand); });
  for (int n = 0; n < kSwatches; ++n) {
    auto* s = new look::Swatch(backgroundColour(n + 1), this);
    // Swatches sit 60 px apart from x 20; the seventh spans 380..420, inside the 442 px width.
    s->move(20 + 60 * n, 124);
    swatches_[static_cast<size_t>(n)] = s;
    connect(s, &QAbstractButton::clicked, this, [this, n] { chooseSwatch(n); });
  }
  section(QStringLiteral("플레이어 투명도"), 184, this);
  slider_ = new ui::SkinSlider(kSliderCommand, this);
  slider_->setGeometry(20, 214, width() - 40, 16);
  slider_->setRange(0, 100);
  // The slider shows transparency on a 0..100 scale: a stored 95 shows as 100.
  slider_->setValue(transparency_ * 100 / 95);
  // Both dragging and letting go update the preview.
  connect(slider_, &ui::SkinSlider::moving, this, [this](int, int v) { moveSlider(v); });
  connect(slider_, &ui::SkinSlider::released, this, [this](int, int v) { moveSlider(v); });
  setButtons(QStringLiteral("확인"), QStringLiteral("취소"));
  showChoice();
}

void CScreenDlg::showChoice() {
  const int type = Global::instance().backgroundType_;
  // Reads Global, so exactly one control is ticked when the type is 0..7.
  default_->setChecked(type == 0);
  for (int n = 0; n < kSwatches; ++n) swatches_[static_cast<size_t>(n)]->setChecked(type == n + 1);
}

void CScreenDlg::chooseDefault() {
  if (Global::instance().backgroundType_ == 0) {
    // Clicking the check has already unticked it, so it is ticked again here.
    default_->setChecked(true);  // already the album picture: stays ticked
    return;
  }
  Global::instance().backgroundType_ = 0;
  showChoice();
  emit backgroundChanged(0);
}

void CScreenDlg::chooseSwatch(int n) {
  record("OnCommand", std::to_string(n) + ":0");
  Global::instance().backgroundType_ = n + 1;
  showChoice();
  emit backgroundChanged(n + 1);
}

void CScreenDlg::moveSlider(int percent) {
  // Percent 50 gives transparency 47; opacityOf then computes 53 × 255 / 100 = 135 in integers,
  // and 135 / 255.0 ≈ 0.53.
  transparency_ = transparencyOf(std::clamp(percent, 0, 100));
  emit opacityChanged(opacityOf(transparency_));
}

void CScreenDlg::onCommand(int command) {
  Global& g = Global::instance();
  // Choosing the default does not close the dialog.
  if (command == kDefaultCommand) {
    record("OnCommand", std::to_string(command) + ":0");
    chooseDefault();
    return;
  }
  if (command == kOkCommand) {
    // The background is already in Global from the moment it was chosen; OK adds the transparency
    // and saves both.
    g.transparency_ = transparency_;
    g.save();
  } else if (command == kCancelCommand || command == kCloseCommand) {
    // Global's transparency was never written during the preview, so only the background needs
    // restoring before the signals undo both previews.
    g.backgroundType_ = savedBackground_;
    g.save();
    emit backgroundChanged(savedBackground_);
    emit opacityChanged(opacityOf(savedTransparency_));
  }
  CDialogFrame::onCommand(command);
}
