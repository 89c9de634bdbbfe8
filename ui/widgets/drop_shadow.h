#pragma once
// The soft shadow around the player's borderless windows. A window that wants one makes itself
// translucent (Qt::WA_TranslucentBackground), keeps margins() free around its body, and paints the
// shadow first in its paintEvent: `shadow.paint(painter, bodyRect)`. Where no compositor draws
// translucent windows (bare X servers, the offscreen platform) available() is false: the window
// then stays opaque with no margins and simply has no shadow.
//
// The shadow: at distance d outside the body's edge its alpha is `darkness` up to the inner
// radius (size − sharpness, when positive), then falls linearly to 0 over sharpness + 1 pixels;
// it reaches k = max(size, sharpness) pixels out and is shifted by the offset. The main window
// uses size 6, darkness 24, sharpness 12, offset (5, 5); dialogs size 0, darkness 16, offset (3, 3).
#include <QImage>
#include <algorithm>
#include <QMargins>
#include <QPoint>
#include <QSize>

class QPainter;

namespace ui {

class DropShadow {
public:
  struct Params {
    int size = 0;
    int darkness = 16;
    int sharpness = 5;
    QPoint offset{3, 3};
  };
  static Params mainWindow() { return {6, 24, 12, {5, 5}}; }
  static Params dialog() { return {0, 16, 5, {3, 3}}; }

  explicit DropShadow(Params params = dialog()) : params_(params) {}

  // Whether translucent top-level windows are composited on this desktop.
  static bool available();

  // Room the window keeps around its body for the shadow.
  QMargins margins() const;
  // The shadow alpha (0..255) at distance d outside the body edge (d <= 0: inside).
  int alphaAt(double d) const;
  // The shadow image for a body of `body` size; the body's top-left sits at margins().left/top
  // (before the offset). Cached per size.
  const QImage& image(QSize body);
  // Paints the shadow for a body occupying `body` in the painter's coordinates.
  void paint(QPainter& painter, const QRect& body);

private:
  int reach() const { return std::max(params_.size, params_.sharpness); }
  Params params_;
  QImage cache_;
  QSize cacheSize_;
};

}  // namespace ui
