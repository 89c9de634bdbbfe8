#include "app/player/startup_update.h"

#include <QMetaObject>
#include <exception>

#include "net/blocking_requests.h"
#include "vexil/log.h"

namespace player {

StartupUpdate::~StartupUpdate() {
  if (!worker_.joinable()) return;
  if (!workerDone_) net::cancelBlockingRequests();
  worker_.join();
}

void StartupUpdate::start(update::StartupCheckInput input) {
  input.deferStart = true;
  worker_ = std::thread([this, input = std::move(input)] {
    update::StartupCheckResult result;
    try {
      result = update::runStartupUpdateCheck(input);
    } catch (const std::exception& e) {
      vexil::log("CZemyoMusicApp::InitInstance update check failed: %s", e.what());
    } catch (...) {
      vexil::log("CZemyoMusicApp::InitInstance update check failed");
    }
    // The object outlives the worker (its destructor joins), and a queued call to an object
    // that is gone by the time it would run is dropped with it.
    QMetaObject::invokeMethod(
        this,
        [this, result = std::move(result)] {
          result_ = result;
          finished_ = true;
          emit answered();
        },
        Qt::QueuedConnection);
    workerDone_ = true;
  });
}

std::string StartupUpdate::takeUpdater() {
  std::string program;
  program.swap(result_.updaterProgram);
  return program;
}

}  // namespace player
