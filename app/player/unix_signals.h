#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (session logout, `kill`, Ctrl+C in a terminal) into a normal
// quit on the GUI thread, so the player saves its settings and tells the monitor it ended
// normally instead of being cut off.
#include <QObject>
#include <functional>

class QSocketNotifier;

class UnixSignals : public QObject {
  Q_OBJECT
public:
  explicit UnixSignals(std::function<void()> onQuit, QObject* parent = nullptr);
  ~UnixSignals() override;

private:
  static void handler(int sig);
  std::function<void()> onQuit_;
  QSocketNotifier* notifier_ = nullptr;
};
