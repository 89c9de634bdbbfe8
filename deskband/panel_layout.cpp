/*
 * Computes, from the strip's direction alone, each drawn part's box and the part under a point, in
 * unscaled panel units. A horizontal strip places a part at (along, across) and an upright one at
 * (across, along), so one set of offsets serves both, except that the volume and restore buttons
 * trade places.
 */
#include "deskband/panel_layout.h"

#include <algorithm>

namespace deskband {

namespace {

constexpr int kTrack = 42;
// Offsets along the strip of the buttons (horizontal order: previous, play/pause, next, then
// the separator, volume, information, restore). Upright, restore and information come before
// the volume button, so the slider can run upward beside it.
constexpr int kPrevious = 28, kPlayPause = 54, kNext = 80, kSeparator = 108;

}  // namespace

Box PanelLayout::logo() const {
  return vertical_ ? Box{12 - 8, 6, 16, 16} : Box{6, 12 - 8, 16, 16};
}

Box PanelLayout::separator() const {
  return vertical_ ? Box{12 - 8, kSeparator, 16, 1} : Box{kSeparator, 12 - 8, 1, 16};
}

Box PanelLayout::button(Part part) const {
  int along = 0;
  switch (part) {
    case Part::Previous:
      along = kPrevious;
      break;
    case Part::PlayPause:
      along = kPlayPause;
      break;
    case Part::Next:
      along = kNext;
      break;
    case Part::Volume:
      along = vertical_ ? 165 : 115;
      break;
    case Part::Information:
      along = 141;
      break;
    case Part::Restore:
      along = vertical_ ? 115 : 165;
      break;
    default:
      return {};
  }
  // Centres the 22-unit button on the middle line at 12: across is 1, so a button spans 1..22 of
  // the 24-unit thickness.
  const int across = 12 - kButton / 2;
  return vertical_ ? Box{across, along, kButton, kButton} : Box{along, across, kButton, kButton};
}

Box PanelLayout::sliderTrack() const {
  return vertical_ ? Box{12, 115, 1, kTrack} : Box{141, 12, kTrack, 1};
}

Box PanelLayout::sliderZone() const {
  // Horizontally the zone starts at 115 and so covers the volume button too; hit tests the buttons
  // first, so a press there stays a volume-button press.
  return vertical_ ? Box{0, 111, kThickness, 162 - 111} : Box{115, 0, kLength - 4 - 115, kThickness};
}

Box PanelLayout::sliderFill(int volume) const {
  // Worked example: volume 50 gives fill 50 * 42 / 100 = 21. Upright, that is the box {12, 136, 1,
  // 21}, which grows up from its fixed bottom at 157.
  const int fill = std::clamp(volume, 0, 100) * kTrack / 100;
  return vertical_ ? Box{12, 157 - fill, 1, fill} : Box{141, 12, fill, 1};
}

Box PanelLayout::knob(int volume) const {
  const int fill = std::clamp(volume, 0, 100) * kTrack / 100;
  return vertical_ ? Box{12 - 4, 153 - fill, 9, 9} : Box{137 + fill, 12 - 4, 9, 9};
}

// In volume mode Information and Restore are not tested: their squares lie under the slider zone
// upright.
Part PanelLayout::hit(int x, int y, bool volumeMode) const {
  for (Part p : {Part::Previous, Part::PlayPause, Part::Next, Part::Volume})
    if (button(p).contains(x, y)) return p;
  if (volumeMode) return sliderZone().contains(x, y) ? Part::Slider : Part::None;
  for (Part p : {Part::Information, Part::Restore})
    if (button(p).contains(x, y)) return p;
  return Part::None;
}

int PanelLayout::volumeAt(int x, int y) const {
  // Integer division truncates, and points past either end clamp to 0 or 100. For example, upright
  // y = 135 gives (156 - 135) * 100 / 42 = 50, and horizontal x = 161 gives the same 50.
  const int v = vertical_ ? (156 - y) * 100 / kTrack : (x - 140) * 100 / kTrack;
  return std::clamp(v, 0, 100);
}

}  // namespace deskband
