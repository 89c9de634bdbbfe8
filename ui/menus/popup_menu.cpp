/*
 * Styles the menus from the skin palette and keeps the command numbering. A command row stores its
 * number in the action's data, while a submenu row keeps its number in a property and has no data.
 * One triggered handler turns a chosen row back into command(number); a disabled row emits
 * nothing.
 */
#include "ui/menus/popup_menu.h"

#include "ui/skin/palette.h"

namespace ui::menus {

PopupMenu::PopupMenu(int rowHeight, int width, QWidget* parent) : QMenu(parent), rowHeight_(rowHeight) {
  const auto& p = skin::palette();
  // The vertical item padding centres the text in the row height and is never negative. For
  // example, a 30 px row with a 16 px font line gives 7 px above and below.
  const int pad = std::max(0, (rowHeight - fontMetrics().height()) / 2);
  setMinimumWidth(width);
  // The three arg calls fill the placeholders in order: %1–%3 are the text, body and frame
  // colours, %4 is the padding, and %5–%7 are the highlight, selected-text and disabled-text
  // colours.
  setStyleSheet(QStringLiteral("QMenu { color: %1; background: %2; border: 1px solid %3; padding: 6px 0; }"
                               "QMenu::item { padding: %4px 32px %4px 12px; }"
                               "QMenu::item:selected { background: %5; color: %6; }"
                               "QMenu::item:disabled { color: %7; }"
                               "QMenu::separator { height: 1px; background: %3; margin: 5px 1px; }"
                               "QMenu::indicator { width: 14px; height: 14px; }")
                    .arg(p.text.name(), p.menuBody.name(), p.frame.name())
                    .arg(pad)
                    .arg(p.menuHighlight.name(), p.text.name(), p.textDisabled.name()));
  connect(this, &QMenu::triggered, this, [this](QAction* a) {
    bool ok = false;
    // Submenu rows carry no valid data, so toInt fails and opening a submenu emits nothing.
    const int number = a->data().toInt(&ok);
    if (ok && a->isEnabled()) emit command(number);
  });
}

QAction* PopupMenu::addCommand(int number, const QString& text, const QString& secondText) {
  // QMenu draws the text after a tab right-aligned, which is where the shortcut appears.
  QAction* a = addAction(secondText.isEmpty() ? text : text + QLatin1Char('\t') + secondText);
  a->setData(number);
  return a;
}

PopupMenu* PopupMenu::addSubmenu(int number, const QString& text, int width) {
  auto* sub = new PopupMenu(rowHeight_, width, this);
  sub->setTitle(text);
  QAction* a = addMenu(sub);
  a->setData(QVariant());  // opening a submenu is no command
  a->setProperty("zemyoCommand", number);
  // QMenu reports a submenu's chosen action on its parents too: no relay needed.
  return sub;
}

QAction* PopupMenu::findCommand(int number) const {
  for (QAction* a : actions()) {
    if (a->data().isValid() && a->data().toInt() == number) return a;
    // Submenu rows match by their property, so setChecked and setEnabledCommand can reach them.
    // The search then descends into each submenu.
    if (a->property("zemyoCommand").toInt() == number) return a;
    if (auto* sub = qobject_cast<PopupMenu*>(a->menu()))
      if (QAction* found = sub->findCommand(number)) return found;
  }
  return nullptr;
}

void PopupMenu::setChecked(int number, bool on) {
  if (QAction* a = findCommand(number)) {
    a->setCheckable(true);
    a->setChecked(on);
  }
}

void PopupMenu::setEnabledCommand(int number, bool on) {
  if (QAction* a = findCommand(number)) a->setEnabled(on);
}

void PopupMenu::setSelected(int number) {
  for (QAction* a : actions()) {
    QFont f = a->font();
    // Only this menu's own rows with data are compared, so submenu rows and separators are never
    // bold.
    f.setBold(a->data().isValid() && a->data().toInt() == number);
    a->setFont(f);
  }
}

}  // namespace ui::menus
