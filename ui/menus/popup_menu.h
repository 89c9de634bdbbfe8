#pragma once
// The player's pop-up menus: rows of a fixed height in the skin's colours with a soft shadow, a
// check mark where a row is on, a second text right-aligned (the keyboard shortcut), submenus,
// mnemonics ("(&T)"), Up/Down wrapping over the command rows, Esc closing. A chosen row emits
// command(number) on the top menu (submenus pass theirs up), the number of the window's command
// table, as the window's menu message carries it. Disabled rows do nothing.
#include <QMenu>

namespace ui::menus {

class PopupMenu : public QMenu {
  Q_OBJECT
public:
  // rowHeight 30 for the main menus, 24 for the small selector menus.
  explicit PopupMenu(int rowHeight = 30, int width = 180, QWidget* parent = nullptr);

  // A command row; returns its action (checkable when `checkable`).
  QAction* addCommand(int command, const QString& text, const QString& secondText = {});
  PopupMenu* addSubmenu(int command, const QString& text, int width);
  QAction* findCommand(int command) const;
  void setChecked(int command, bool on);
  void setEnabledCommand(int command, bool on);
  // The row shown in bold (the current choice of a selector menu).
  void setSelected(int command);

signals:
  void command(int number);

private:
  void apply(QAction* action);
  int rowHeight_;
};

}  // namespace ui::menus
