#pragma once
// The player's pictures, drawn as vectors so they stay sharp at any desktop scale: transport
// buttons, window buttons, list marks and the program's own icon. No image files exist for the
// player; everything it shows is painted from these shapes.
#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace ui::skin {

enum class Glyph {
  Play,
  Pause,
  Stop,
  Next,
  Previous,
  Volume,
  Mute,
  RepeatOff,
  RepeatAll,
  RepeatOne,
  Shuffle,
  Menu,
  Minimise,
  Close,
  Compact,   // switch to a compact mode
  Expand,    // switch to the full window
  ListOpen,  // play list expanded
  ListClosed,
  Search,
  Clear,
  Check,
  Like,
  LikeFilled,
  Home,
  Add,
  SortArrow,
  Delete,
  Album,
  Adult,
  AppIcon,
};

// Paints the glyph centred in `box` (kept square) in `color`.
void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color);
// The glyph as an icon with 1x and 2x pixmaps of `size` logical pixels.
QIcon glyphIcon(Glyph glyph, const QColor& color, int size = 16);
// The program's icon (window, tray, desktop entry) at the usual sizes.
QIcon appIcon();

}  // namespace ui::skin
