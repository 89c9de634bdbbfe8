/*
 * Builds the pop-up panel for volume and output devices and places it on screen. The constructor
 * styles the frame from the skin palette and stacks a volume section and a device list under bold
 * headings. It saves the global settings when mute is clicked or the slider is released. openAt
 * refreshes the volume, sizes the panel and keeps it on the anchor's screen.
 */
#include "app/player/sound_panel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "settings/global.h"
#include "ui/dialogs/device_volume.h"
#include "ui/skin/palette.h"
#include "ui/skin/shared_fonts.h"
#include "ui/widgets/skin_button.h"
#include "ui/widgets/skin_slider.h"

namespace player {

SoundPanel::SoundPanel(audio::AudioVolume& volume, const std::string& server, QWidget* parent)
    : QFrame(parent, Qt::Popup) {
  setAccessibleName(QStringLiteral("사운드 출력"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::skin::palette().panel);
  pal.setColor(QPalette::WindowText, ui::skin::palette().text);
  setPalette(pal);
  setFrameShape(QFrame::Box);
  setStyleSheet(
      QStringLiteral("player--SoundPanel { border: 1px solid %1; }").arg(ui::skin::palette().frame.name()));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(12, 10, 12, 10);
  v->setSpacing(6);
  auto heading = [this](const QString& text) {
    auto* l = new QLabel(text, this);
    l->setFont(SharedFonts::instance().font(13, 700));
    return l;
  };
  v->addWidget(heading(QStringLiteral("볼륨")));
  volume_ = new VolumeDisplay(volume, this);
  v->addWidget(volume_);
  v->addSpacing(4);
  v->addWidget(heading(QStringLiteral("출력 장치")));
  devices_ = new OutputDeviceList(server, this);
  v->addWidget(devices_);
  // The device list grows or shrinks when the server reports changes, and adjustSize refits the
  // open panel.
  connect(devices_, &OutputDeviceList::devicesChanged, this, [this] { adjustSize(); });
  // Volume and mute are kept in the settings file as soon as the member changes them.
  connect(volume_->muteButton(), &QAbstractButton::clicked, this, [] { Global::instance().save(); });
  connect(volume_->slider(), &ui::SkinSlider::released, this, [] { Global::instance().save(); });
}

void SoundPanel::openAt(QWidget* anchor) {
  // The refresh comes before adjustSize so the size and position match the current values.
  volume_->refresh();
  adjustSize();
  // The panel goes two pixels below the anchor's bottom left corner, or at the mouse when there is
  // no anchor.
  QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height() + 2)) : QCursor::pos();
  if (QScreen* s = anchor ? anchor->screen() : screen()) {
    const QRect area = s->availableGeometry();
    // The max keeps the upper bound at least the left edge, which std::clamp requires, even when
    // the panel is wider than the work area.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    const int above = anchor ? anchor->height() + 4 : 0;
    // The panel flips above the anchor when it would pass the bottom. With the anchor's top at 870
    // and its height 30, at.y is 902. A 200 high panel on an area ending at 1040 moves to 902 -
    // 200 - 34 = 668, so its bottom ends 2 px above the anchor.
    if (at.y() + height() > area.bottom()) at.setY(std::max(area.top(), at.y() - height() - above));
  }
  move(at);
  show();
  raise();
}

}  // namespace player
