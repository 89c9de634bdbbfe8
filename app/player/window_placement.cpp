/*
 * Turns the stored mode and rectangle into the opening geometry. A negative stored corner gives
 * the mode's default size at the origin, and a corner on no screen moves to the origin. Each mode
 * then sizes itself its own way.
 */
#include "app/player/window_placement.h"

#include <algorithm>

namespace player {

Placement placeAtStart(int mode, const std::array<int, 4>& stored, bool showLyrics,
                       const std::function<bool(const QPoint&)>& onSomeScreen) {
  Placement p;
  p.normalSize = QSize(kNormalDefaultWidth, kNormalDefaultHeight);
  if (stored[0] < 0 || stored[1] < 0) {
    // No usable stored corner: the normal window at the origin.
    p.geometry = QRect(0, 0, kNormalDefaultWidth, kNormalDefaultHeight);
    if (mode == 1) p.geometry.setSize({kCompactWidth, miniHeight(showLyrics)});
    if (mode == 2) p.geometry.setSize({kCompactWidth, kSmallDefaultHeight});
    return p;
  }
  QPoint corner(stored[0], stored[1]);
  if (!onSomeScreen || !onSomeScreen(corner)) corner = QPoint(0, 0);
  switch (mode) {
    case 1:
      p.geometry = QRect(corner, QSize(kCompactWidth, miniHeight(showLyrics)));
      break;
    case 2:
      // A stored small-mode height of 100 or less counts as unset: 80 gives the default 640, while
      // 500 stays 500.
      p.geometry = QRect(corner, QSize(kCompactWidth, stored[3] > 100 ? stored[3] : kSmallDefaultHeight));
      break;
    default:
      // Only the normal mode takes normalSize from the stored rectangle, raised to the minimum: a
      // stored 900×500 opens as 1080×660.
      p.geometry = QRect(corner, QSize(std::max(stored[2], kNormalMinWidth), std::max(stored[3], kNormalMinHeight)));
      p.normalSize = p.geometry.size();
  }
  return p;
}

}  // namespace player
