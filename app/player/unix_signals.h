#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (session logout, `kill`, Ctrl+C in a terminal) into a normal
// quit on the GUI thread, so the player saves its settings and tells the monitor it ended
// normally instead of being cut off. Only the first signal starts the quit; later ones (an
// impatient second Ctrl+C, a desktop repeating its request) wait for the shutdown under way.
// They keep being absorbed after this object is gone: it lives until the end of main, when only
// the process's own clean-up is left, and that must not be cut off either.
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
  bool quitting_ = false;  // GUI thread only
  QSocketNotifier* notifier_ = nullptr;
};
