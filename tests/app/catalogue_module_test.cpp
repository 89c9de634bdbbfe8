// The real player program with its catalogue module: Qt WebEngine is not among the program's
// libraries, the module is loaded after the window is shown and its home page comes from the
// reference service; without the module the player starts and ends as usual and says why the
// catalogue is missing. Offscreen Qt, private XDG folders, the service in its own process.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/paths.h"
#include "settings/global.h"
#include "support/private_session.h"
#include "support/service_fixture.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

const std::string kPlayer = ZEMYO_PLAYER;
const std::string kModule = ZEMYO_CATALOGUE_MODULE_FILE;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

bool waitFor(const std::function<bool()>& done, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class CatalogueModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service = new testsupport::ServiceFixture; }
  static void TearDownTestSuite() {
    delete service;
    service = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(service->ok()) << service->error();
    testsupport::enterPrivateSession(dir);
    unsetenv("ZEMYO_CATALOGUE_MODULE");
    // The player's settings: the service's hosts and CA, the log on.
    const auto paths = platform::Paths::current();
    paths.createFolders();
    logFile = paths.logFile;
    auto& g = Global::instance();
    g.load(paths.iniFile, paths.musicDir);
    g.useLog_ = true;
    g.apiHost_ = service->apiHost();
    g.webHost_ = service->webHost();
    g.imageHost_ = service->imageHost();
    g.downloadHost_ = service->downloadHost();
    g.caFile_ = service->caFile();
    g.sessionKeySecret_ = service->secret();
    g.save();
  }
  void TearDown() override {
    unsetenv("ZEMYO_CATALOGUE_MODULE");
    if (player > 0 && ::waitpid(player, nullptr, WNOHANG) == 0) {
      ::kill(player, SIGKILL);
      ::waitpid(player, nullptr, 0);
    }
  }

  std::string log() const { return readAll(logFile); }
  bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }

  // Started as our own child (platform::spawnProcess reaps its children itself): the test reads
  // the exit status. "--quit-after" is the safety net should the test not get to end it.
  void start() {
    std::string program = kPlayer, option = "--quit-after", ms = "60000";
    char* argv[] = {program.data(), option.data(), ms.data(), nullptr};
    ASSERT_EQ(::posix_spawn(&player, kPlayer.c_str(), nullptr, nullptr, argv, environ), 0);
  }
  // The libraries the running player has mapped.
  std::string maps() const { return readAll("/proc/" + std::to_string(player) + "/maps"); }
  // Ends the player as the desktop does (SIGTERM: the normal quit) and returns its exit status.
  int endPlayer() {
    ::kill(player, SIGTERM);
    int status = -1;
    const bool ended = waitFor([&] { return ::waitpid(player, &status, WNOHANG) == player; }, 30000);
    if (!ended) return -1;
    player = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  static testsupport::ServiceFixture* service;
  testsupport::TempDir dir;
  std::string logFile;
  pid_t player = -1;
};

testsupport::ServiceFixture* CatalogueModule::service = nullptr;

TEST_F(CatalogueModule, TheProgramLoadsTheBrowserEngineOnlyWithItsModule) {
  ASSERT_TRUE(std::filesystem::exists(kModule)) << kModule;
  start();
  ASSERT_TRUE(waitFor([&] { return logHas("CatalogueModule: loaded " + kModule); }, 30000)) << log();
  // The window was on the screen before the module came.
  const std::string text = log();
  EXPECT_LT(text.find("CZemyoMusicApp::InitInstance the window is shown"),
            text.find("CatalogueModule: loaded"));
  EXPECT_TRUE(waitFor(
      [&] {
        return logHas("CZemyoMusicDlg::OnDocumentComplete https://" + service->webHost() + "/pcplayer");
      },
      30000))
      << log();
  EXPECT_NE(maps().find("libQt6WebEngineCore"), std::string::npos);
  EXPECT_EQ(endPlayer(), 0) << log();
}

TEST_F(CatalogueModule, WithoutItsModuleThePlayerStartsAndEndsAndSaysWhy) {
  const std::string missing = dir.file("nowhere/zemyo-catalogue.so");
  setenv("ZEMYO_CATALOGUE_MODULE", missing.c_str(), 1);
  start();
  ASSERT_TRUE(waitFor([&] { return logHas("CatalogueModule: cannot load " + missing); }, 30000)) << log();
  // The player itself never maps the browser engine: it is the module's alone.
  EXPECT_EQ(maps().find("libQt6WebEngine"), std::string::npos);
  EXPECT_TRUE(logHas("CZemyoMusicDlg OnInitDialog ended")) << log();
  EXPECT_EQ(endPlayer(), 0) << log();
  EXPECT_FALSE(logHas("CatalogueModule: loaded"));
}

}  // namespace
