#pragma once
// The catalogue view for real: Qt WebEngine (offscreen), the reference service in-process with
// its web host, the real audio engine on a private PulseAudio daemon's null sink, a fresh store
// and settings per test, and the bare host window around the view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "app/core/local_player_engine.h"
#include "audio/engine/audio_volume.h"
#include "audio/engine/local_player.h"
#include "audio/soundlib/sound_library.h"
#include "bare_host_window.h"
#include "net/api/server_notifier.h"
#include "net/api/service_env.h"
#include "net/io_service_pool.h"
#include "platform/messages.h"
#include "settings/global.h"
#include "support/pulse_fixture.h"
#include "support/temp_dir.h"
#include "ui/web/web_engine_setup.h"
#include "vexil/log.h"

namespace webtest {

using namespace std::chrono_literals;

// The process-wide pieces, made once: the Qt application, the sound server and the audio engine.
struct WebWorld {
  static WebWorld& get() {
    static WebWorld world;
    return world;
  }
  testsupport::PulseDaemon pulse{{"nullout"}};
  std::unique_ptr<QApplication> app;
  platform::MessageLoop loop;
  struct Sink : platform::MessageHandler {
    platform::LRESULT handleMessage(std::uint32_t, platform::WPARAM, platform::LPARAM) override { return 0; }
  } sink;
  platform::WindowHandle hwnd = 0;
  net::api::ServerNotifier notifier;
  std::unique_ptr<core::NotifierReportSink> reports;
  std::unique_ptr<core::LocalPlayerEngine> engine;

  // Before the program's static objects go: the application (and the browser engine with it)
  // cannot be taken down from a static destructor.
  void shutdown() {
    LocalPlayer::instance().Stop();
    LocalPlayer::instance().setReportSink(nullptr);
    engine.reset();
    app.reset();
    // The sound library's device watch may still post when the sound server goes.
    platform::unregisterWindow(hwnd);
  }

private:
  WebWorld() {
    soundlib::SoundLibrary::configureInstance(soundlib::OutputConfig::pulse(pulse.server()));
    IoServicePool::instance().initialize();
    IoServicePool::instance().start();
    ui::web::prepareWebEngine();
    static int argc = 1;
    static char name[] = "ui_web_tests";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
    hwnd = platform::registerWindow(&sink, &loop);
    reports = std::make_unique<core::NotifierReportSink>(notifier);
    LocalPlayer::instance().setReportSink(reports.get());
    audio::AudioVolume::instance().initDevice(hwnd);
    engine = std::make_unique<core::LocalPlayerEngine>(LocalPlayer::instance(), soundlib::SoundLibrary::instance());
  }
};

class WebWorldEnvironment : public ::testing::Environment {
public:
  void TearDown() override { WebWorld::get().shutdown(); }
};
inline ::testing::Environment* const webWorldEnvironment =
    ::testing::AddGlobalTestEnvironment(new WebWorldEnvironment);

class WebViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    world_ = &WebWorld::get();
    ASSERT_TRUE(world_->pulse.ready());
    env.reset();
    Global::instance().load(dir.file("zemyomusic.ini"), dir.path());
    env.pointSettingsAtService();
    auto& g = Global::instance();
    g.autoLogin_ = false;
    g.allowDuplication_ = true;
    g.repeat_ = Global::RepeatNone;
    g.notShowTodayToLogin_ = 0;
    vexil::Log::instance().setPath(dir.file("test.log"));
    vexil::Log::instance().setEnabledFlag(&logOn_);
    LocalPlayer::instance().setPlayCounter([this] { host->db().addPlayCount(); });
    LocalPlayer::instance().setMemberNumber([this] { return host->core().session().values().uno; });
    host = std::make_unique<BareHostWindow>(dir.file("zemyomusic.dat"), *world_->engine);
    ASSERT_TRUE(host->opened());
    host->show();
  }
  void TearDown() override {
    LocalPlayer::instance().Stop();
    host.reset();
    pump(50ms);
    vexil::Log::instance().setEnabledFlag(nullptr);
    vexil::Log::instance().setPath("");
  }

  // Runs Qt and the engine's messages until `done` or the time is up.
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 15s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      world_->loop.processPending();
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  void pump(std::chrono::milliseconds time) {
    waitFor([] { return false; }, time);
  }

  ui::web::ZemyoMusicWebView& view() { return host->view(); }
  QWebEnginePage* page() { return view().page(); }

  // Loads `url` in the main view and waits for the page to be complete.
  bool load(const QUrl& url) {
    host->clear();
    view().load(url);
    return waitFor([&] { return host->has("pageLoaded") || host->hasPrefix("pageLoadFailed:"); });
  }
  bool loadServicePage(const std::string& path) {
    return load(QUrl(QString::fromStdString("https://" + Global::instance().webHost_ + path)));
  }
  // Runs a script in the page's own world and returns its value.
  static QVariant js(QWebEnginePage* page, const QString& script, std::chrono::milliseconds timeout = 10s) {
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& v) {
      result = v;
      done = true;
    });
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done && std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return result;
  }
  QVariant js(const QString& script) { return js(page(), script); }

  std::string logText() const { return dir.read("test.log"); }
  bool logHas(const std::string& s) const { return logText().find(s) != std::string::npos; }
  int logCount(const std::string& s) const {
    const std::string text = logText();
    int n = 0;
    for (auto at = text.find(s); at != std::string::npos; at = text.find(s, at + 1)) ++n;
    return n;
  }

  void signIn(const std::string& id) {
    ASSERT_TRUE(host->core().loginTyped(id, "zemyo1234", false)) << id;
    host->clear();
  }

  flowtest::ServiceEnv& env = flowtest::ServiceEnv::shared();
  testsupport::TempDir dir;
  std::atomic<bool> logOn_{true};
  WebWorld* world_ = nullptr;
  std::unique_ptr<BareHostWindow> host;
};

}  // namespace webtest
