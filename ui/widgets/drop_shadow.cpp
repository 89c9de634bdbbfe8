/*
 * Draws a soft black shadow around a rectangle. available() says whether the windowing system
 * composites, margins() gives how far the shadow extends on each side from reach() and the offset,
 * alphaAt() maps a distance from the body to an alpha, and image() renders and caches the shadow
 * for one body size, which paint() draws so that the body lands on the given rectangle.
 */
#include "ui/widgets/drop_shadow.h"

#include <QGuiApplication>
#include <QPainter>
#include <cmath>

#if __has_include(<xcb/xcb.h>) && defined(ZEMYO_HAVE_XCB)
#include <xcb/xcb.h>

#include <qguiapplication_platform.h>
#define ZEMYO_SHADOW_XCB 1
#endif

namespace ui {

bool DropShadow::available() {
  const QString platform = QGuiApplication::platformName();
  // Wayland always composites, so shadows are offered there.
  if (platform.startsWith(QLatin1String("wayland"))) return true;
#ifdef ZEMYO_SHADOW_XCB
  if (platform == QLatin1String("xcb")) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return false;
    xcb_connection_t* c = x11->connection();
    // A compositing manager owns the selection _NET_WM_CM_S<screen>.
    const QByteArray name = "_NET_WM_CM_S0";
    // Only screen 0's compositing selection is asked for.
    auto cookie = xcb_intern_atom(c, 0, name.size(), name.constData());
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!atom) return false;
    auto ownerCookie = xcb_get_selection_owner(c, atom->atom);
    free(atom);
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, ownerCookie, nullptr);
    const bool composited = owner && owner->owner != XCB_NONE;
    free(owner);
    return composited;
  }
#endif
  // Any other platform, or X11 without the xcb headers, gets no shadow.
  return false;
}

QMargins DropShadow::margins() const {
  const int k = reach();
  // The offset trims the shadow on its own side and widens it on the other; reach 10 and offset
  // (3, 5) give margins 7, 5, 13 and 15, never below zero.
  return QMargins(std::max(0, k - params_.offset.x()), std::max(0, k - params_.offset.y()), k + params_.offset.x(),
                  k + params_.offset.y());
}

int DropShadow::alphaAt(double d) const {
  if (d <= 0) return params_.darkness;
  const double inner = std::max(0, params_.size - params_.sharpness);
  if (d <= inner) return params_.darkness;
  if (d > reach()) return 0;
  // Full darkness up to inner, then a linear fall: with size 10, sharpness 4 and darkness 100,
  // inner is 6, and a distance of 8 gives (1 - 2/5) x 100 = 60.
  const double a = (1.0 - (d - inner) / (params_.sharpness + 1)) * params_.darkness;
  return std::clamp(int(std::lround(a)), 0, 255);
}

const QImage& DropShadow::image(QSize body) {
  // The cache is keyed on the body size alone.
  if (body == cacheSize_ && !cache_.isNull()) return cache_;
  const QMargins m = margins();
  const int k = reach();
  cache_ = QImage(body.width() + m.left() + m.right(), body.height() + m.top() + m.bottom(),
                  QImage::Format_ARGB32_Premultiplied);
  cache_.fill(Qt::transparent);
  // The body shifted by the offset, in image coordinates.
  const double left = m.left() + params_.offset.x(), top = m.top() + params_.offset.y();
  const double right = left + body.width(), bottom = top + body.height();
  for (int y = 0; y < cache_.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(cache_.scanLine(y));
    // Distances are measured from pixel centres, hence the 0.5.
    const double cy = y + 0.5;
    const double dy = cy < top ? top - cy : cy > bottom ? cy - bottom : 0;
    // Rows farther than reach from the body keep the transparent fill and are skipped.
    if (dy > k) continue;
    for (int x = 0; x < cache_.width(); ++x) {
      const double cx = x + 0.5;
      const double dx = cx < left ? left - cx : cx > right ? cx - right : 0;
      // The Euclidean distance to the shifted body rounds the corners; inside the body both deltas
      // are 0, so the alpha is full darkness.
      const int a = alphaAt(std::hypot(dx, dy));
      row[x] = qRgba(0, 0, 0, a);  // black premultiplied: channels stay 0
    }
  }
  cacheSize_ = body;
  return cache_;
}

void DropShadow::paint(QPainter& painter, const QRect& body) {
  const QMargins m = margins();
  // Moving up and left by the margins puts the body's area of the image, before the offset, on
  // body.
  painter.drawImage(body.topLeft() - QPoint(m.left(), m.top()), image(body.size()));
}

}  // namespace ui
