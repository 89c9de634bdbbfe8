#include "app/player/qt_message_loop.h"

#include <QMetaObject>

void QtMessageLoop::wake() {
  // Many posts in a row cost one event: the drain picks them all up.
  if (scheduled_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        scheduled_ = false;
        processPending();
      },
      Qt::QueuedConnection);
}
