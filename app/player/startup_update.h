#pragma once
// The update check of the start-up, off the window's path: the service is asked on a thread of
// its own while the window is built and shown, and the answer is acted on when it comes, on the
// GUI thread. A required update closes the player; the updater is started once the window is
// gone (see takeUpdater). With a silent or unreachable service the window does not wait for the
// request's time limits.
//
// Threads: start() runs the check on `worker_`; the result is handed to the GUI thread by a
// queued call and read there only. The worker reads the service settings (hosts, CA) the same
// way the engine's sender thread does.
#include <QObject>
#include <atomic>
#include <thread>

#include "app/update/startup_update_check.h"

namespace player {

class StartupUpdate : public QObject {
  Q_OBJECT
 public:
  explicit StartupUpdate(QObject* parent = nullptr) : QObject(parent) {}
  // Joins the worker; a request still in flight is cut off (the process is ending).
  ~StartupUpdate() override;

  // Asks the service on the worker thread; `answered` follows on this object's thread.
  void start(update::StartupCheckInput input);
  bool finished() const { return finished_; }
  const update::StartupCheckResult& result() const { return result_; }
  // The updater the answer requires, once: the caller starts it after the window has closed.
  std::string takeUpdater();

 signals:
  void answered();

 private:
  std::thread worker_;
  std::atomic<bool> workerDone_{false};  // set by the worker as its last step
  bool finished_ = false;                // GUI thread
  update::StartupCheckResult result_;    // GUI thread, after `answered`
};

}  // namespace player
