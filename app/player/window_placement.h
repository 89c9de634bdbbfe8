#pragma once
// Where the main window opens: the stored mode and rectangle, checked against the screens
// present now. A rectangle whose top-left corner lies on no screen (a monitor that has been
// detached) opens at 0, 0 instead. Pure arithmetic, so the rules are tested without a screen.
#include <QRect>
#include <array>
#include <functional>

namespace player {

inline constexpr int kNormalMinWidth = 1080, kNormalMinHeight = 660;
inline constexpr int kNormalDefaultWidth = 1080, kNormalDefaultHeight = 720;
inline constexpr int kCompactWidth = 300;
inline constexpr int kSmallDefaultHeight = 640;

// The mini mode's height: taller while the lyrics line is shown.
inline int miniHeight(bool showLyrics) { return showLyrics ? 300 : 260; }

struct Placement {
  QRect geometry;      // the window's rectangle in the stored mode
  QSize normalSize;    // the size the normal mode returns to
};

// mode: 0 normal, 1 mini, 2 small; stored: left, top, width, height as the settings keep them.
Placement placeAtStart(int mode, const std::array<int, 4>& stored, bool showLyrics,
                       const std::function<bool(const QPoint&)>& onSomeScreen);

}  // namespace player
