// The updater program itself (a real process under the offscreen platform) against the
// reference service: from a program folder holding a stand-in player, it installs the announced
// signed archive and restarts the new player with "noupdate"; a hostile or broken archive shows
// its message, changes nothing and restarts the old player.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "monitor/child_process.h"
#include "support/service_fixture.h"
#include "support/temp_dir.h"
#include "update_fixtures.h"

namespace fs = std::filesystem;
using monitortest::ChildProcess;
using updatetest::snapshot;

namespace {

// A stand-in player: writes which version ran and with what into "started" beside itself.
std::string standIn(const std::string& version) {
  return "#!/bin/sh\necho \"" + version + " $*\" > \"$(dirname \"$0\")/started\"\n";
}

class UpgradeProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    release_ =
        new updatetest::ReleaseService({{"zemyomusic", standIn("v2"), true}, {"notes.txt", "version 2"}});
    svc_ = release_->service.get();
  }
  static void TearDownTestSuite() { delete release_; }

  void SetUp() override {
    ASSERT_TRUE(svc_->ok()) << svc_->error();
    // The program folder: the updater beside a stand-in player (a copy: the updater finds its
    // folder from its own file).
    fs::create_directories(dir_.file("prog"));
    fs::copy_file(std::string(ZEMYO_BUILD_DIR) + "/app/player/zemyomusicupgrade",
                  dir_.file("prog/zemyomusicupgrade"));
    dir_.write("prog/zemyomusic", standIn("v1"));
    ::chmod(dir_.file("prog/zemyomusic").c_str(), 0755);
    // Settings of this run: the service, its CA and its update key.
    fs::create_directories(dir_.file("config/zemyo music"));
    std::ofstream(dir_.file("config/zemyo music/zemyomusic.ini"))
        << "[Service]\nApiHost=" << svc_->apiHost() << "\nDownloadHost=" << svc_->downloadHost()
        << "\nWebHost=" << svc_->webHost() << "\nCAFile=" << svc_->caFile()
        << "\nSessionKeySecret=" << svc_->secret() << "\nUpdateKeyFile=" << svc_->updateKeyFile() << "\n";
  }

  void announce(const std::string& archive) {
    const std::string url = "http://" + svc_->downloadHost() + "/update/" + archive;
    ASSERT_EQ(svc_->inspectPost("/update", "version=2.0.0.0&mainApp=" + url).status, 200);
  }

  struct Run {
    std::vector<std::string> lines;
    int exit = -1;
  };
  Run runUpdater() {
    // The child reads this run's folders (set here: an added variable would come after the
    // inherited one of the same name).
    setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
    setenv("XDG_STATE_HOME", dir_.file("state").c_str(), 1);
    setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
    setenv("XDG_CACHE_HOME", dir_.file("cache").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ChildProcess p(dir_.file("prog/zemyomusicupgrade"), {"--unattended", "update"});
    Run r;
    std::string line;
    while (p.readLine(line, std::chrono::seconds(60))) r.lines.push_back(line);
    r.exit = p.wait(std::chrono::seconds(30));
    return r;
  }
  // The stand-in player's line, once it has run.
  std::string started() {
    for (int i = 0; i < 200; ++i) {
      std::string s = dir_.read("prog/started");
      if (!s.empty() && s.back() == '\n') return s.substr(0, s.size() - 1);
      ::usleep(25'000);
    }
    return {};
  }

  static updatetest::ReleaseService* release_;
  static testsupport::ServiceFixture* svc_;
  testsupport::TempDir dir_;
};

updatetest::ReleaseService* UpgradeProgram::release_ = nullptr;
testsupport::ServiceFixture* UpgradeProgram::svc_ = nullptr;

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

}  // namespace

TEST_F(UpgradeProgram, InstallsTheSignedArchiveAndRestartsTheNewPlayer) {
  announce("zemyomusic-2.0.0.0.zip");
  const Run r = runUpdater();
  EXPECT_EQ(r.exit, 0) << joined(r.lines);
  EXPECT_NE(joined(r.lines).find("zemyomusicupgrade installed"), std::string::npos) << joined(r.lines);
  EXPECT_EQ(started(), "v2 noupdate");
  EXPECT_EQ(dir_.read("prog/notes.txt"), "version 2");
}

TEST_F(UpgradeProgram, RefusedArchivesShowTheirMessageAndRestartTheOldPlayer) {
  struct Case {
    const char* archive;
    const char* message;  // the first words of what the member is shown
  };
  const Case cases[] = {
      {"bad-signature.zip", "받은 업데이트 파일을 확인할 수 없어 설치하지 않았습니다."},
      {"zip-slip.zip", "받은 업데이트 파일을 확인할 수 없어 설치하지 않았습니다."},
      {"absolute.zip", "받은 업데이트 파일을 확인할 수 없어 설치하지 않았습니다."},
      {"truncated.zip", "다운로드 중 오류가 발생하였습니다. 잠시 후 다시 이용해 주시기 바랍니다."},
  };
  for (const auto& c : cases) {
    ::unlink(dir_.file("prog/started").c_str());
    const auto before = snapshot(dir_.file("prog"));
    announce(c.archive);
    const Run r = runUpdater();
    EXPECT_NE(joined(r.lines).find(std::string("zemyomusicupgrade message: ") + c.message), std::string::npos)
        << c.archive << "\n"
        << joined(r.lines);
    EXPECT_EQ(started(), "v1 noupdate") << c.archive;
    auto after = snapshot(dir_.file("prog"));
    after.erase("started");
    EXPECT_EQ(after, before) << c.archive << ": the program folder is as it was";
    EXPECT_FALSE(fs::exists(dir_.file("zemyo-zip-slip-escaped"))) << c.archive;
  }
  EXPECT_FALSE(fs::exists("/tmp/zemyo-absolute-escaped"));
}

TEST_F(UpgradeProgram, NothingNewerRestartsThePlayerWithoutADialog) {
  ASSERT_EQ(svc_->inspectPost("/update", "version=").status, 200);
  const Run r = runUpdater();
  EXPECT_EQ(r.exit, 0);
  EXPECT_NE(joined(r.lines).find("update not required"), std::string::npos) << joined(r.lines);
  EXPECT_EQ(started(), "v1 noupdate");
}

TEST_F(UpgradeProgram, AnyOtherCommandLineEndsAtOnce) {
  ChildProcess p(dir_.file("prog/zemyomusicupgrade"), {"install"}, {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(p.wait(std::chrono::seconds(10)), 0);
  EXPECT_FALSE(fs::exists(dir_.file("prog/started")));
}
