#pragma once
// Delivers the message core's messages on the Qt GUI thread: a post from any thread queues the
// message and asks Qt's event loop (once per burst) to drain the queue.
#include <QObject>
#include <atomic>

#include "platform/messages.h"

class QtMessageLoop : public QObject, public platform::MessageLoop {
  Q_OBJECT
public:
  using QObject::QObject;

protected:
  void wake() override;

private:
  std::atomic<bool> scheduled_{false};
};
