#pragma once
// Where the mini panel's parts sit, in the panel's own units (a 192 x 24 strip, or 24 x 192 when
// it stands at a side of the screen), and what a press at a point means. No Qt: the window scales
// these units to the screen, and tests check the rules directly.
#include <optional>

namespace deskband {

enum class Part {
  None = 0,
  Previous = 1,
  PlayPause = 2,
  Next = 3,
  Volume = 4,
  Information = 5,
  Restore = 6,
  Slider = 7
};

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

class PanelLayout {
 public:
  static constexpr int kLength = 192;  // along the strip
  static constexpr int kThickness = 24;
  static constexpr int kButton = 22;

  // `vertical`: the strip stands upright (at the left or right edge of the screen).
  explicit PanelLayout(bool vertical) : vertical_(vertical) {}
  bool vertical() const { return vertical_; }
  int width() const { return vertical_ ? kThickness : kLength; }
  int height() const { return vertical_ ? kLength : kThickness; }

  Box logo() const;
  Box separator() const;
  // The square of a button (Previous .. Restore). Information and Restore exist only in the
  // compact mode; the slider replaces them in the volume mode.
  Box button(Part part) const;
  Box sliderTrack() const;  // the 42-unit track
  Box sliderZone() const;   // where presses and drags set the volume
  // The fill of the track and the knob for a volume.
  Box sliderFill(int volume) const;
  Box knob(int volume) const;

  // The part under a point in the given mode; the volume button is tested before the slider.
  Part hit(int x, int y, bool volumeMode) const;
  // The volume a press or drag at the point gives (0..100).
  int volumeAt(int x, int y) const;

 private:
  bool vertical_;
};

}  // namespace deskband
