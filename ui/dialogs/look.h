#pragma once
// How the dialogs, notices and cards of this folder take the player's skin: its palette and shared
// fonts (ui/skin) and its controls (ui/widgets), plus the two small controls the skin has no class
// for (a choice among several, and a colour swatch).
#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>

#include "ui/skin/palette.h"
#include "ui/widgets/skin_button.h"
#include "ui/widgets/skin_check.h"

namespace look {

inline const ui::skin::Palette& colours() { return ui::skin::palette(); }

// One of the shared fonts (pixel height, weight 400 or 700); made on first use.
const QFont& font(int height, int weight = 400);
inline const QFont& regular() { return font(14, 400); }
inline const QFont& bold() { return font(14, 700); }

QAbstractButton* closeButton(QWidget* parent);     // 20 x 20 cross
QAbstractButton* settingsButton(QWidget* parent);  // 20 x 20, opens the settings
ui::SkinButton* okButton(const QString& caption, QWidget* parent);
ui::SkinButton* cancelButton(const QString& caption, QWidget* parent);
ui::SkinButton* linkButton(const QString& caption, QWidget* parent);
ui::SkinCheck* check(const QString& label, QWidget* parent);
// A plain text in the dialog's text colour (dim: the secondary colour).
QLabel* label(const QString& text, QWidget* parent, const QFont& font = regular(), bool dim = false);

// A choice among several, drawn as a round mark; buttons of one parent exclude each other.
class Radio : public QAbstractButton {
  Q_OBJECT
public:
  explicit Radio(const QString& label, QWidget* parent = nullptr);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent*) override;
};

// A colour square that can be chosen (the screen settings' backgrounds).
class Swatch : public QAbstractButton {
  Q_OBJECT
public:
  Swatch(const QColor& colour, QWidget* parent = nullptr);
  QColor colour() const { return colour_; }

protected:
  void paintEvent(QPaintEvent*) override;

private:
  QColor colour_;
};

}  // namespace look
