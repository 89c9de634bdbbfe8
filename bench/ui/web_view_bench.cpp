// The catalogue view in a bare main window against the reference service (its own process):
//   - the time from showing the window to the home page being loaded (goal: 1 s);
//   - the proportional set size (PSS) of the whole process tree, the player and every browser
//     engine process, with the home page loaded (goal: 133 MiB, what Strawberry takes here
//     without any web view).
// Prints the figures; never run as a test. Options: --shot FILE saves the window as a PNG,
// --hold MS keeps the window up afterwards (for a screenshot of the real display).
// A build with sanitizers inflates the player's own figure; measure a plain build.
#include <dirent.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/core/song_engine.h"
#include "settings/global.h"
#include "bench/support/process_tree.h"
#include "support/service_fixture.h"
#include "support/temp_dir.h"
#include "ui/web/bare_host_window.h"
#include "ui/web/web_engine_setup.h"

namespace {

// The page does not play here; the engine only has to exist.
class SilentEngine : public core::SongEngine {
public:
  bool hasOutputDevice() override { return true; }
  int open(PlayItem*, bool) override { return 1; }
  int start() override { return 1; }
  void stop() override {}
};

bool waitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string shot;
  int holdMs = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--shot") shot = argv[i + 1];
    if (std::string(argv[i]) == "--hold") holdMs = std::atoi(argv[i + 1]);
  }
  // Private folders: the browser profile and the store go here, not into the user's.
  testsupport::TempDir dir;
  for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
    ::setenv(var, (dir.path() + "/" + var).c_str(), 1);

  testsupport::ServiceFixture service;
  if (!service.ok()) {
    std::fprintf(stderr, "the reference service did not start: %s\n", service.error().c_str());
    return 1;
  }
  auto& g = Global::instance();
  g.load(dir.file("zemyomusic.ini"), dir.path());
  g.apiHost_ = service.apiHost();
  g.webHost_ = service.webHost();
  g.imageHost_ = service.imageHost();
  g.downloadHost_ = service.downloadHost();
  g.caFile_ = service.caFile();
  g.sessionKeySecret_ = service.secret();

  ui::web::prepareWebEngine();
  QApplication app(argc, argv);
  SilentEngine engine;
  webtest::BareHostWindow host(dir.file("zemyomusic.dat"), engine);

  QElapsedTimer clock;
  host.show();
  clock.start();
  host.view().goHome();
  const bool shown = waitFor([&] { return host.has("pageLoaded"); }, 30000);
  const qint64 homeMs = clock.elapsed();
  if (!shown) {
    std::fprintf(stderr, "the home page did not load\n");
    return 1;
  }
  // Let the page settle (pictures, fonts) before measuring.
  waitFor([] { return false; }, 2000);

  // The service is a child too, but not part of the player.
  pid_t servicePid = 0;
  for (pid_t pid : benchsupport::descendants(::getpid())) {
    std::ifstream cmd("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(cmd)), {});
    if (text.find("zemyo-service") != std::string::npos) servicePid = pid;
  }
  const long own = benchsupport::pssKib(::getpid());
  long engineTotal = 0;
  const auto engines = benchsupport::descendants(::getpid(), servicePid);
  for (pid_t pid : engines) engineTotal += benchsupport::pssKib(pid);
  const double total = (own + engineTotal) / 1024.0;

  std::printf("home page loaded %lld ms after the window was shown (goal: 1000 ms)\n", static_cast<long long>(homeMs));
  std::printf("PSS with the home page: player %.1f MiB + %zu browser engine processes %.1f MiB = %.1f MiB "
              "(goal: 133 MiB)\n",
              own / 1024.0, engines.size(), engineTotal / 1024.0, total);
#if defined(__SANITIZE_ADDRESS__)
  std::printf("(built with AddressSanitizer: the player's own figure is inflated)\n");
#endif
  if (!shot.empty()) host.grab().save(QString::fromStdString(shot));
  if (holdMs > 0) waitFor([] { return false; }, holdMs);
  return 0;
}
