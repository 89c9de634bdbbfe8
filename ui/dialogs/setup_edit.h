#pragma once
// The key-capturing edit of the shortcut page: a key pressed while it has the focus becomes the
// shortcut (with the modifiers held), Delete clears it, Enter is ignored.
#include <QLineEdit>

#include "settings/global.h"

class CSetupEdit : public QLineEdit {
  Q_OBJECT
public:
  CSetupEdit(int number, QWidget* parent = nullptr);
  int number() const { return number_; }
  const ShortcutKey& shortcut() const { return key_; }
  void setShortcut(const ShortcutKey& key);

  // The key's name and code as the settings store them ("Right" 39, number-pad 5 as "5" 101); an
  // empty name for keys that cannot be shortcuts.
  struct Named {
    QString name;
    int code = 0;
  };
  static Named nameKey(int qtKey, Qt::KeyboardModifiers modifiers);

signals:
  // The edit has a new shortcut, or none (message 0x47F to the page).
  void changed(int number);

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;

private:
  int number_;
  ShortcutKey key_;
};
