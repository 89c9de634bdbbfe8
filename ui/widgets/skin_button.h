#pragma once
// A push button in the player's look: a glyph, a caption (optionally with a second text in its
// own font), or both. States: normal, pressed, hover, and "fixed" (set by the owner, e.g. the mode
// a toggle shows; the mouse then leaves the look alone) plus disabled. clicked() fires only when
// the press began on the button and the release is over it (QAbstractButton's rule). The pointer
// turns into a hand over it; keyboard focus shows a ring and Space/Enter press it.
#include <QAbstractButton>
#include <QFont>
#include <optional>

#include "ui/skin/glyphs.h"

namespace ui {

class SkinButton : public QAbstractButton {
  Q_OBJECT
public:
  enum class Look {
    Icon,     // glyph only, no body until hovered (title and transport buttons)
    Text,     // caption on a raised body with a frame (dialog buttons)
    Primary,  // caption on the accent colour (the default action of a dialog)
    Link,     // caption only, underlined while hovered
  };

  explicit SkinButton(QWidget* parent = nullptr);
  SkinButton(ui::skin::Glyph glyph, const QString& accessibleName, QWidget* parent = nullptr);
  SkinButton(const QString& caption, Look look, QWidget* parent = nullptr);

  void setLook(Look look);
  Look look() const { return look_; }
  void setGlyph(ui::skin::Glyph glyph);
  std::optional<ui::skin::Glyph> glyph() const { return glyph_; }
  // Glyph colour while normal (the hover colour is the text colour); default: dim text.
  void setGlyphColor(const QColor& color);
  void setSecondText(const QString& text, const QFont& font);
  // Red body on hover (the window's close button).
  void setDanger(bool on);
  // The "fixed" state: the button is drawn as active (accent glyph) until cleared.
  void setFixed(bool fixed);
  bool isFixed() const { return fixed_; }
  // Glyph size inside the button (pixels); default 60 % of the smaller side.
  void setGlyphSize(int px) { glyphSize_ = px; update(); }

  // 0 normal, 1 pressed, 2 hover, 3 fixed (as drawn now).
  int state() const;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

private:
  void init();

  Look look_ = Look::Icon;
  std::optional<ui::skin::Glyph> glyph_;
  QColor glyphColor_;
  QString secondText_;
  QFont secondFont_;
  bool danger_ = false;
  bool fixed_ = false;
  bool hovered_ = false;
  int glyphSize_ = 0;
};

}  // namespace ui
