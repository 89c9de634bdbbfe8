/*
 * Filters input on a web view and on each widget child it gets, so Ctrl chords, Ctrl + wheel and
 * right clicks go to the player's handlers or are swallowed before the page sees them. The
 * constructor watches the view and its current children, and the view's ChildAdded events add
 * later children such as the engine's render widget. Returning true from eventFilter stops the
 * event and false lets it through.
 */
#include "ui/web/page_input_filter.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace ui::web {

PageInputFilter::PageInputFilter(QWidget* view, KeyHandler keys, WheelHandler wheel)
    : QObject(view), view_(view), keys_(std::move(keys)), wheel_(std::move(wheel)) {
  watch(view);
  for (QObject* child : view->children()) watch(child);
}

void PageInputFilter::watch(QObject* object) {
  if (!object->isWidgetType()) return;
  // Removing first means a widget watched twice still gets the filter once, so each event is
  // filtered once.
  object->removeEventFilter(this);
  object->installEventFilter(this);
}

bool PageInputFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded:
      // The engine's render widget arrives (and is replaced) after the view is made.
      if (watched == view_) watch(static_cast<QChildEvent*>(event)->child());
      return false;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      const int k = key->key();
      if (k == Qt::Key_Control) {
        if (keys_ && !key->isAutoRepeat()) keys_(k, true);
        return false;
      }
      // Keys without Ctrl pass untouched; from here on Ctrl is held.
      if (!(key->modifiers() & Qt::ControlModifier)) return false;
      if (k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down) {
        if (keys_) keys_(k, true);
        return true;
      }
      if (k == Qt::Key_V) {
        // After a paste the hot keys see Ctrl as released, as they always have.
        if (keys_) keys_(Qt::Key_Control, false);
        return false;
      }
      // Ctrl+A, C and X reach the page and every other Ctrl chord is swallowed, so Ctrl+P, for
      // example, never gets there.
      return !(k == Qt::Key_A || k == Qt::Key_C || k == Qt::Key_X);
    }
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Control && !key->isAutoRepeat() && keys_) keys_(Qt::Key_Control, false);
      return false;
    }
    case QEvent::Wheel: {
      auto* wheel = static_cast<QWheelEvent*>(event);
      if (!(wheel->modifiers() & Qt::ControlModifier)) return false;
      if (wheel_ && wheel->angleDelta().y() != 0) wheel_(wheel->angleDelta().y());
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      // Only right-button events are eaten; left and middle clicks pass.
      return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

}  // namespace ui::web
