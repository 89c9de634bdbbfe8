#pragma once
// The real main window for tests, driven with QTest (offscreen) against the reference service
// in-process and a private PulseAudio server with a null sink: fresh settings, store and log per
// test, and dialogs that record what they were asked and answer at once (a modal dialog would
// wait for a member who is not there).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/engine_host.h"
#include "app/core/zemyo_music_core.h"
#include "app/player/player_dialogs.h"
#include "app/player/qt_message_loop.h"
#include "app/player/zemyo_music_dlg.h"
#include "app/startup/single_instance.h"
#include "audio/soundlib/sound_library.h"
#include "net/api/service_env.h"
#include "settings/global.h"
#include "store/cppsqlite3_db.h"
#include "store/store_startup.h"
#include "support/pulse_fixture.h"
#include "support/temp_dir.h"
#include "ui/playlist/play_list_model.h"
#include "vexil/log.h"

namespace windowtest {

class RecordingDialogs : public player::PlayerDialogs {
 public:
  std::vector<std::string> messages;
  QStringList notices;
  void showMessage(QWidget*, const std::string& text) override { messages.push_back(text); }
  bool showMessageWithButton(QWidget*, const std::string& text, const std::string&) override {
    messages.push_back(text);
    return false;
  }
  bool confirm(QWidget*, const std::string& text, const std::string&, const std::string&) override {
    messages.push_back(text);
    return true;
  }
  void showLoginDialog(QWidget*, const SignIn&) override { messages.push_back("<login>"); }
  void closeLoginDialog() override {}
  void focusLoginField(core::WindowSide::LoginField) override {}
  core::DialogEnd showLoginNotice(QWidget*, bool&) override { return core::DialogEnd::Cancel; }
  void showNotice(QWidget*, const QString& title, const QString& text) override {
    notices << title + "|" + text;
  }
  void showPreviewNotice(QWidget*) override {}
  void showFlowNotice(QWidget*, int kind) override {
    messages.push_back("<notice " + std::to_string(kind) + ">");
  }
};

inline bool waitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

class WindowFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pulse_ = new testsupport::PulseDaemon({"nullout"});
    soundlib::SoundLibrary::configureInstance(soundlib::OutputConfig::pulse(pulse_->server()));
  }
  static void TearDownTestSuite() {
    delete pulse_;
    pulse_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(pulse_->ready());
    // ctest runs the cases side by side: each has its own runtime folder (the window's socket, the
    // shared-memory channels named after it) and cache folder (the locked video cache).
    ::mkdir(dir.file("run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", dir.file("run").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1);
    env.reset();
    auto& g = Global::instance();
    g.load(dir.file("zemyomusic.ini"), dir.path());
    env.pointSettingsAtService();
    g.autoLogin_ = false;
    g.allowDuplication_ = true;
    g.repeat_ = Global::RepeatNone;
    g.random_ = false;
    g.playAddType_ = Global::AddLast;
    g.exitToTray_ = true;
    g.showLyrics_ = true;
    g.lastMode_ = 0;
    g.lastPosition_ = {0, 0, 1080, 720};
    for (int i = 0; i < Global::ShortcutCount; ++i)
      g.shortcuts_[size_t(i)] = parseShortcut("", Global::kShortcutDefaults[size_t(i)]);
    vexil::Log::instance().setPath(dir.file("test.log"));
    vexil::Log::instance().setEnabledFlag(&logOn_);
    // A fresh store: the run counts as the first launch after installation.
    ASSERT_TRUE(store::openOrRecover(CppSQLite3DB::instance(), dir.file("zemyomusic.dat"), nullptr));
    startup.paths.programDir = dir.path() + "/";
    startup.systemInfo = "OS : test";
  }

  void TearDown() override {
    window.reset();
    QApplication::processEvents();
    CppSQLite3DB::instance().close();
    vexil::Log::instance().setEnabledFlag(nullptr);
    vexil::Log::instance().setPath("");
  }

  // The window with `seams` (and the recording dialogs), initialised and shown.
  void openWith(player::PlayerSlots seams) {
    seams.dialogs = dialogs;
    window = std::make_unique<CZemyoMusicDlg>(startup, &loop, seams);
    window->OnInitDialog();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(waitFor([&] { return window->isInitialised() && window->isMemberSessionStarted(); }, 20000));
  }
  core::ZemyoMusicCore& core() { return window->host()->core(); }
  ui::playlist::PlayListModel& list() { return window->playList(); }
  void signIn() { ASSERT_TRUE(core().loginTyped("demo", "zemyo1234", false)); }
  std::string logText() const { return dir.read("test.log"); }
  bool logHas(const std::string& s) const { return logText().find(s) != std::string::npos; }

  inline static testsupport::PulseDaemon* pulse_ = nullptr;
  flowtest::ServiceEnv& env = flowtest::ServiceEnv::shared();
  testsupport::TempDir dir;
  std::atomic<bool> logOn_{true};
  StartupState startup;
  QtMessageLoop loop;
  std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
  std::unique_ptr<CZemyoMusicDlg> window;
};

}  // namespace windowtest
