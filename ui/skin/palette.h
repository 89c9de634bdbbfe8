#pragma once
// The player's one look: a dark player with a blue accent. Every window of the player (and the
// dialogs other folders build) takes its colours from here, so a change of look is one edit.
//
// How a dialog uses the skin:
//   - colours: `ui::skin::palette()` (window, panel, text, accent ...), never literal colours;
//   - fonts: `SharedFonts::instance().font(height, weight)` (ui/skin/shared_fonts.h) with the
//     heights of the settings' font table (13, 14, 15, 17, 19, 23, 27 px);
//   - glyphs (play, close, check ...): `ui::skin::paintGlyph` or `glyphIcon` (ui/skin/glyphs.h);
//   - controls: the classes of ui/widgets (buttons, check box, edit, slider, list, shadow frame);
//   - native Qt widgets that have no skinned class: `ui::skin::styleSheet()` once on the dialog.
#include <QColor>
#include <QString>

namespace ui::skin {

struct Palette {
  QColor window{0x16, 0x17, 0x1c};     // window body
  QColor title{0x1c, 0x1e, 0x24};      // title band and tool bars
  QColor panel{0x20, 0x22, 0x29};      // the list area
  QColor raised{0x2b, 0x2e, 0x37};     // edits, hovered controls
  QColor frame{0x3a, 0x3e, 0x4a};      // 1-pixel frames and separators
  QColor text{0xec, 0xee, 0xf2};       // main text
  QColor textDim{0x9a, 0xa0, 0xad};    // secondary text (artist, times)
  QColor textDisabled{0x5c, 0x61, 0x6d};
  QColor accent{0x00, 0x96, 0xe1};     // selection, played part, primary buttons
  QColor accentHover{0x3d, 0xb0, 0xf0};
  QColor accentPressed{0x00, 0x7c, 0xbb};
  QColor danger{0xe5, 0x48, 0x4d};     // close button hover
  QColor menuBody{0x24, 0x26, 0x2e};
  QColor menuHighlight{0x33, 0x37, 0x42};
};

const Palette& palette();

// p per cent of colour a over colour b, per channel in integers: (b × (100 − p) + a × p) / 100.
QColor mix(const QColor& a, const QColor& b, int percent);

// A style sheet for the plain Qt widgets a dialog may still use (scroll bars, tool tips, menus,
// combo boxes), in the skin's colours.
QString styleSheet();

}  // namespace ui::skin
