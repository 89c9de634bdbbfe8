/*
 * Draws the skin's vector glyphs. Every shape is laid out on a 24-unit grid, and paintGlyph moves
 * and scales the painter so that grid fills the largest centred square of the box. It then draws
 * the chosen glyph as filled or stroked paths in one colour. Helper paths such as the triangle,
 * heart, repeat arrows and speaker are shared by several glyphs. glyphIcon renders a glyph into 1x
 * and 2x pixmaps, and appIcon renders the application tile at a fixed list of sizes.
 */
#include "ui/skin/glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/skin/palette.h"

namespace ui::skin {
namespace {

// Shapes are laid out on a 24 x 24 grid and scaled into the box.
constexpr qreal kGrid = 24.0;

// Right-pointing triangle with its tip at the middle of the rectangle's right edge. For example,
// (7, 4, 13, 16) gives the points (7, 4), (20, 12) and (7, 20).
QPainterPath triangleRight(qreal x, qreal y, qreal w, qreal h) {
  QPainterPath p;
  p.moveTo(x, y);
  p.lineTo(x + w, y + h / 2);
  p.lineTo(x, y + h);
  p.closeSubpath();
  return p;
}

// Heart that is symmetric about x = 12, with its point at (12, 20.5) and its notch at (12, 6),
// built from six cubic curves.
QPainterPath heart() {
  QPainterPath p;
  p.moveTo(12, 20.5);
  p.cubicTo(4, 14.5, 2.5, 11, 2.5, 8);
  p.cubicTo(2.5, 5, 5, 3, 7.5, 3);
  p.cubicTo(9.5, 3, 11, 4.2, 12, 6);
  p.cubicTo(13, 4.2, 14.5, 3, 16.5, 3);
  p.cubicTo(19, 3, 21.5, 5, 21.5, 8);
  p.cubicTo(21.5, 11, 20, 14.5, 12, 20.5);
  p.closeSubpath();
  return p;
}

// Strokes the two open loops with the given pen, then fills both arrowheads with the pen's colour.
// It leaves the painter's pen and brush changed, and paintGlyph's restore puts them back.
void repeatArrows(QPainter& g, const QPen& pen) {
  g.setPen(pen);
  g.setBrush(Qt::NoBrush);
  QPainterPath p;
  p.moveTo(4, 13);
  p.lineTo(4, 9);
  p.quadTo(4, 7, 6, 7);
  p.lineTo(18, 7);
  p.moveTo(20, 11);
  p.lineTo(20, 15);
  p.quadTo(20, 17, 18, 17);
  p.lineTo(6, 17);
  g.drawPath(p);
  // The heads use the pen's colour, so RepeatOff's dimmed pen dims the heads as well.
  g.setBrush(pen.color());
  g.setPen(Qt::NoPen);
  QPainterPath a;
  a.moveTo(17, 4);
  a.lineTo(21, 7);
  a.lineTo(17, 10);
  a.closeSubpath();
  a.moveTo(7, 14);
  a.lineTo(3, 17);
  a.lineTo(7, 20);
  a.closeSubpath();
  g.drawPath(a);
}

// Filled speaker body kept left of x = 12, which leaves the right side free for the waves or the
// cross.
void speaker(QPainter& g, const QColor& c) {
  QPainterPath p;
  p.moveTo(3, 9);
  p.lineTo(7, 9);
  p.lineTo(12, 4.5);
  p.lineTo(12, 19.5);
  p.lineTo(7, 15);
  p.lineTo(3, 15);
  p.closeSubpath();
  g.setPen(Qt::NoPen);
  g.setBrush(c);
  g.drawPath(p);
}

}  // namespace

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color) {
  // The smaller side sets the scale, so glyphs keep their shape. For example, a 40 x 20 box gives
  // side 20 and a scale of 20/24, and the translate centres that 20-pixel square horizontally.
  const qreal side = std::min(box.width(), box.height());
  // save and restore bracket all changes to transform, pen, brush and font, so the caller's
  // painter comes back unchanged.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
  painter.scale(side / kGrid, side / kGrid);
  // The width of 2 is in grid units, so strokes scale with the glyph. Volume thins this pen and
  // Check thickens it before stroking.
  QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  auto& g = painter;
  // fill and stroke set both pen and brush on each call, so one glyph can mix the two without
  // leftover state.
  auto fill = [&](const QPainterPath& p) {
    g.setPen(Qt::NoPen);
    g.setBrush(color);
    g.drawPath(p);
  };
  auto stroke = [&](const QPainterPath& p) {
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    g.drawPath(p);
  };
  // There is no default case: a value not listed draws nothing, but the restore still runs.
  switch (glyph) {
    case Glyph::Play:
      fill(triangleRight(7, 4, 13, 16));
      break;
    case Glyph::Pause: {
      QPainterPath p;
      // Two bars 4.5 units wide with a 3-unit gap between them, centred on x = 12.
      p.addRoundedRect(QRectF(6, 4, 4.5, 16), 1, 1);
      p.addRoundedRect(QRectF(13.5, 4, 4.5, 16), 1, 1);
      fill(p);
      break;
    }
    case Glyph::Stop: {
      QPainterPath p;
      p.addRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
      fill(p);
      break;
    }
    case Glyph::Next: {
      QPainterPath p = triangleRight(5, 5, 11, 14);
      // The bar starts 0.5 past the triangle's tip at x = 16.
      p.addRect(QRectF(16.5, 5, 2.5, 14));
      fill(p);
      break;
    }
    case Glyph::Previous: {
      QPainterPath p;
      p.moveTo(19, 5);
      p.lineTo(8, 12);
      p.lineTo(19, 19);
      p.closeSubpath();
      p.addRect(QRectF(5, 5, 2.5, 14));
      fill(p);
      break;
    }
    case Glyph::Volume: {
      speaker(g, color);
      QPainterPath w;
      // Two arcs from 60° to -60°, a small one and a larger one, to the right of the speaker.
      w.arcMoveTo(QRectF(9, 8, 8, 8), 60);
      w.arcTo(QRectF(9, 8, 8, 8), 60, -120);
      w.arcMoveTo(QRectF(8, 5, 14, 14), 60);
      w.arcTo(QRectF(8, 5, 14, 14), 60, -120);
      pen.setWidthF(1.8);
      stroke(w);
      break;
    }
    case Glyph::Mute: {
      speaker(g, color);
      QPainterPath x;
      x.moveTo(15.5, 9);
      x.lineTo(21, 15);
      x.moveTo(21, 9);
      x.lineTo(15.5, 15);
      stroke(x);
      break;
    }
    case Glyph::RepeatOff: {
      QColor dim = color;
      // The shape stays the same, but the colour's alpha is multiplied by 0.45, so a colour that
      // is already translucent dims further.
      dim.setAlphaF(color.alphaF() * 0.45);
      repeatArrows(g, QPen(dim, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      break;
    }
    case Glyph::RepeatAll:
      repeatArrows(g, pen);
      break;
    case Glyph::RepeatOne: {
      repeatArrows(g, pen);
      QFont f = g.font();
      f.setPixelSize(8);
      f.setBold(true);
      g.setFont(f);
      g.setPen(color);
      // The "1" sits in the 8 x 8 square centred on (12, 12), inside the arrows' loop.
      g.drawText(QRectF(8, 8, 8, 8), Qt::AlignCenter, QStringLiteral("1"));
      break;
    }
    case Glyph::Shuffle: {
      QPainterPath p;
      p.moveTo(3, 7);
      p.lineTo(7, 7);
      p.cubicTo(12, 7, 12, 17, 17, 17);
      p.lineTo(19, 17);
      p.moveTo(3, 17);
      p.lineTo(7, 17);
      p.cubicTo(12, 17, 12, 7, 17, 7);
      p.lineTo(19, 7);
      stroke(p);
      // Arrowheads 4 units wide, with tips at (22, 7) and (22, 17), where the two crossing lines
      // end.
      QPainterPath a = triangleRight(18, 4, 4, 6);
      a.addPath(triangleRight(18, 14, 4, 6));
      fill(a);
      break;
    }
    case Glyph::Menu: {
      QPainterPath p;
      for (qreal y : {7.0, 12.0, 17.0}) {
        p.moveTo(5, y);
        p.lineTo(19, y);
      }
      stroke(p);
      break;
    }
    case Glyph::Minimise: {
      QPainterPath p;
      p.moveTo(6, 12);
      p.lineTo(18, 12);
      stroke(p);
      break;
    }
    case Glyph::Close:
    case Glyph::Clear: {
      // Close has the larger cross: an inset of 6.5 spans 11 units, while 8 spans 8.
      const qreal a = glyph == Glyph::Close ? 6.5 : 8;
      QPainterPath p;
      p.moveTo(a, a);
      p.lineTo(24 - a, 24 - a);
      p.moveTo(24 - a, a);
      p.lineTo(a, 24 - a);
      stroke(p);
      break;
    }
    case Glyph::Compact: {
      QPainterPath p;
      p.addRoundedRect(QRectF(5, 5, 14, 14), 2, 2);
      stroke(p);
      QPainterPath q;
      // Fills the lower-right part of the outlined square.
      q.addRect(QRectF(12, 12, 7, 7));
      fill(q);
      break;
    }
    case Glyph::Expand: {
      QPainterPath p;
      p.moveTo(5, 10);
      p.lineTo(5, 5);
      p.lineTo(10, 5);
      p.moveTo(14, 5);
      p.lineTo(19, 5);
      p.lineTo(19, 10);
      p.moveTo(19, 14);
      p.lineTo(19, 19);
      p.lineTo(14, 19);
      p.moveTo(10, 19);
      p.lineTo(5, 19);
      p.lineTo(5, 14);
      stroke(p);
      break;
    }
    case Glyph::ListOpen:
    case Glyph::ListClosed: {
      QPainterPath p;
      // ListOpen is a downward chevron and ListClosed an upward one.
      if (glyph == Glyph::ListOpen) {
        p.moveTo(6, 10);
        p.lineTo(12, 16);
        p.lineTo(18, 10);
      } else {
        p.moveTo(6, 14);
        p.lineTo(12, 8);
        p.lineTo(18, 14);
      }
      stroke(p);
      break;
    }
    case Glyph::Search: {
      QPainterPath p;
      p.addEllipse(QRectF(4, 4, 12, 12));
      // The handle starts near the ring's lower-right edge: the centre is (10, 10) and the radius
      // 6, so the edge lies at about 14.2.
      p.moveTo(14.5, 14.5);
      p.lineTo(20, 20);
      stroke(p);
      break;
    }
    case Glyph::Check: {
      QPainterPath p;
      p.moveTo(5, 12.5);
      p.lineTo(10, 17.5);
      p.lineTo(19, 7);
      pen.setWidthF(2.6);
      stroke(p);
      break;
    }
    case Glyph::Like:
      stroke(heart());
      break;
    case Glyph::LikeFilled:
      fill(heart());
      break;
    case Glyph::Home: {
      QPainterPath p;
      p.moveTo(4, 11.5);
      p.lineTo(12, 4.5);
      p.lineTo(20, 11.5);
      p.moveTo(6.5, 10);
      p.lineTo(6.5, 19.5);
      p.lineTo(17.5, 19.5);
      p.lineTo(17.5, 10);
      stroke(p);
      break;
    }
    case Glyph::Add: {
      QPainterPath p;
      p.moveTo(12, 5);
      p.lineTo(12, 19);
      p.moveTo(5, 12);
      p.lineTo(19, 12);
      stroke(p);
      break;
    }
    case Glyph::SortArrow: {
      QPainterPath p;
      p.moveTo(6, 9);
      p.lineTo(18, 9);
      p.lineTo(12, 16);
      p.closeSubpath();
      fill(p);
      break;
    }
    case Glyph::Delete: {
      QPainterPath p;
      p.moveTo(4, 7);
      p.lineTo(20, 7);
      p.moveTo(9, 7);
      p.lineTo(9, 4.5);
      p.lineTo(15, 4.5);
      p.lineTo(15, 7);
      p.moveTo(6.5, 7);
      p.lineTo(7.5, 20);
      p.lineTo(16.5, 20);
      p.lineTo(17.5, 7);
      stroke(p);
      break;
    }
    case Glyph::Album: {
      QPainterPath p;
      p.addEllipse(QRectF(3, 3, 18, 18));
      stroke(p);
      QPainterPath c;
      c.addEllipse(QRectF(10, 10, 4, 4));
      fill(c);
      break;
    }
    case Glyph::Adult: {
      QPainterPath p;
      p.addEllipse(QRectF(2, 2, 20, 20));
      g.setPen(Qt::NoPen);
      // Adult uses its own fixed colours and ignores the color argument.
      g.setBrush(QColor(0xe5, 0x48, 0x4d));
      g.drawPath(p);
      QFont f = g.font();
      f.setPixelSize(10);
      f.setBold(true);
      g.setFont(f);
      g.setPen(Qt::white);
      // The 10-pixel font size is applied under the grid transform, so the label scales with the
      // glyph.
      g.drawText(QRectF(2, 2, 20, 20), Qt::AlignCenter, QStringLiteral("19"));
      break;
    }
    case Glyph::AppIcon: {
      // A rounded blue tile with a white note.
      QPainterPath tile;
      tile.addRoundedRect(QRectF(1, 1, 22, 22), 5, 5);
      QLinearGradient grad(0, 1, 0, 23);
      grad.setColorAt(0, QColor(0x2f, 0xb2, 0xf5));
      grad.setColorAt(1, QColor(0x00, 0x74, 0xc2));
      g.setPen(Qt::NoPen);
      g.setBrush(grad);
      g.drawPath(tile);
      QPainterPath note;
      note.addEllipse(QRectF(5.5, 14, 5.5, 4.5));
      note.addEllipse(QRectF(13, 12.5, 5.5, 4.5));
      note.addRect(QRectF(9.4, 6.5, 1.6, 9.8));
      note.addRect(QRectF(16.9, 5, 1.6, 9.8));
      QPainterPath beam;
      beam.moveTo(9.4, 6.5);
      beam.lineTo(18.5, 5);
      beam.lineTo(18.5, 7.5);
      beam.lineTo(9.4, 9);
      beam.closeSubpath();
      note.addPath(beam);
      g.setBrush(Qt::white);
      // simplified() merges the overlapping heads, stems and beam into one outline. Otherwise the
      // overlaps could leave holes under the path's odd-even fill.
      g.drawPath(note.simplified());
      break;
    }
  }
  painter.restore();
}

QIcon glyphIcon(Glyph glyph, const QColor& color, int size) {
  QIcon icon;
  // Adds a 1x and a 2x pixmap. Because the device pixel ratio is set, painting in logical size
  // fills the 2x pixmap at double resolution.
  for (int scale : {1, 2}) {
    QPixmap pm(size * scale, size * scale);
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintGlyph(p, glyph, QRectF(0, 0, size, size), color);
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

QIcon appIcon() {
  QIcon icon;
  // One pixmap per listed size at ratio 1. White is passed as the colour, but AppIcon draws with
  // its own gradient and white.
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintGlyph(p, Glyph::AppIcon, QRectF(0, 0, size, size), Qt::white);
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

}  // namespace ui::skin
