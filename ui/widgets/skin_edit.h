#pragma once
// A one-line edit in the player's look: a raised body with a frame that turns to the accent colour
// while it has the focus, and a grey hint text while empty. focusLost() tells the owner the edit
// gave the focus away (the owner repaints or commits), and composing() says whether an input
// method (Korean Hangul composition) is still building a character, so owners do not act on a
// half-typed syllable.
#include <QLineEdit>

namespace ui {

class SkinEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit SkinEdit(QWidget* parent = nullptr);
  bool composing() const { return composing_; }

signals:
  void focusLost();

protected:
  void focusOutEvent(QFocusEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;

private:
  bool composing_ = false;
};

}  // namespace ui
