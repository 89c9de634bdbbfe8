/*
 * Shows the sound server's output sinks and the player's own volume controls. OutputDeviceList
 * owns a PulseMonitor whose change callback runs on the monitor's thread and only queues refresh
 * onto the widget's thread. refresh takes a fresh snapshot of the sinks and the default sink, and
 * reacts only when that snapshot differs from the last one. VolumeDisplay reads and writes the
 * AudioVolume it holds by reference. Its mute button and slider release change that volume and
 * then call refresh, which the window also calls when the volume changes elsewhere.
 */
#include "ui/dialogs/device_volume.h"

#include <QLabel>
#include <QPainter>

#include "audio/engine/audio_volume.h"
#include "audio/soundlib/pulse_monitor.h"
#include "ui/dialogs/look.h"
#include "ui/skin/glyphs.h"
#include "ui/widgets/skin_slider.h"

OutputDeviceList::OutputDeviceList(const std::string& server, QWidget* parent) : QWidget(parent) {
  // The monitor reports from its own thread; the list is rebuilt on this one.
  monitor_ = soundlib::PulseMonitor::connect(server, "zemyomusic-devices", [this] {
    QMetaObject::invokeMethod(this, &OutputDeviceList::refresh, Qt::QueuedConnection);
  });
  // The first fill runs directly here. If connect gave no monitor, the list stays empty and paints
  // the no-device text.
  refresh();
}

OutputDeviceList::~OutputDeviceList() { monitor_.reset(); }  // no report may arrive mid-destruction

void OutputDeviceList::refresh() {
  std::vector<Device> devices;
  if (monitor_) {
    const std::string def = monitor_->defaultSink();
    for (const auto& s : monitor_->sinks())
      devices.push_back({QString::fromStdString(s.name), QString::fromStdString(s.description), s.name == def});
  }
  // An identical snapshot ends here, so a report that leaves names, descriptions and the default
  // unchanged causes no relayout, repaint or devicesChanged.
  if (devices.size() == devices_.size() &&
      std::equal(devices.begin(), devices.end(), devices_.begin(), [](const Device& a, const Device& b) {
        return a.name == b.name && a.description == b.description && a.isDefault == b.isDefault;
      }))
    return;
  devices_ = std::move(devices);
  // sizeHint depends on the device count, so the layout is told before the repaint.
  updateGeometry();
  update();
  emit devicesChanged();
}

// One 26-pixel row per device plus 2 pixels above and below. An empty list still asks for one row,
// 30 pixels, to hold the no-device text. Three devices give 3*26+4 = 82.
QSize OutputDeviceList::sizeHint() const { return {300, std::max<int>(1, static_cast<int>(devices_.size())) * 26 + 4}; }

void OutputDeviceList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& c = look::colours();
  p.fillRect(rect(), c.panel);
  p.setFont(look::regular());
  if (devices_.empty()) {
    p.setPen(c.textDim);
    p.drawText(rect().adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, noDeviceText());
    return;
  }
  int y = 2;
  for (const auto& d : devices_) {
    const QColor colour = d.isDefault ? c.accent : c.text;
    ui::skin::paintGlyph(p, ui::skin::Glyph::Volume, QRectF(8, y + 5, 16, 16), colour);
    p.setPen(colour);
    // The description is preferred and the sink name is shown only when the description is empty.
    // The default sink gets the accent colour and a suffix.
    QString text = d.description.isEmpty() ? d.name : d.description;
    if (d.isDefault) text += QStringLiteral("  (기본 장치)");
    // The text is elided to the same width as its box, so a long description ends in an ellipsis
    // rather than being clipped.
    p.drawText(QRect(32, y, width() - 40, 26), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(text, Qt::ElideRight, width() - 40));
    y += 26;
  }
}

VolumeDisplay::VolumeDisplay(audio::AudioVolume& volume, QWidget* parent) : QWidget(parent), volume_(volume) {
  mute_ = new ui::SkinButton(ui::skin::Glyph::Volume, QStringLiteral("음소거"), this);
  mute_->setGeometry(0, 0, 24, 24);
  slider_ = new ui::SkinSlider(kSliderId, this);
  slider_->setRange(0, 100);
  slider_->setStep(5);
  slider_->setGeometry(28, 4, 100, 16);
  percent_ = look::label({}, this, look::font(13), true);
  percent_->setGeometry(134, 2, 44, 20);
  setFixedSize(180, 24);
  connect(mute_, &QAbstractButton::clicked, this, [this] {
    volume_.setMute(!volume_.muted(), audio::AudioVolume::Origin::Button);
    refresh();
  });
  // During a drag only the percentage text follows. The volume itself changes only on release.
  connect(slider_, &ui::SkinSlider::moving, this, [this](int, int v) { percent_->setText(QStringLiteral("%1%").arg(v)); });
  connect(slider_, &ui::SkinSlider::released, this, [this](int, int v) {
    volume_.setFromSlider(v);
    refresh();
  });
  refresh();
}

QString VolumeDisplay::percentText() const { return percent_->text(); }

void VolumeDisplay::refresh() {
  const bool muted = volume_.muted() || volume_.systemMuted();
  mute_->setGlyph(muted ? ui::skin::Glyph::Mute : ui::skin::Glyph::Volume);
  mute_->setFixed(muted);
  // A drag in progress is not overridden by a refresh. Muted by the player or by the system shows
  // 0, while the stored volume is kept for unmuting.
  if (!slider_->dragging()) slider_->setValue(muted ? 0 : volume_.volume());
  percent_->setText(QStringLiteral("%1%").arg(muted ? 0 : volume_.volume()));
}
