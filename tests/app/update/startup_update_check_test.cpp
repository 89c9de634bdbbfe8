// The player's check at start-up, with the answer given and the program starter recorded.
#include "app/update/startup_update_check.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/service_fixture.h"
#include "support/temp_dir.h"
#include "update_fixtures.h"

namespace fs = std::filesystem;

namespace {

struct Started {
  std::string program;
  std::vector<std::string> args;
};

// Fixture for one start-up check: a temporary program folder with an installed updater script
// marked runnable, and a valid answer whose versions equal the player's, so nothing is newer until
// a test changes `answer`. Spawn calls are recorded in `started`, not run.
struct Check {
  testsupport::TempDir dir;
  std::vector<Started> started;
  int spawnError = 0;  // non-zero: starting fails with it
  update::UpdateAnswer answer;

  Check() {
    answer.valid = true;
    answer.status = 200;
    answer.mainVersion = "1.0.0.1";
    answer.updaterVersion = "1.0.0.1";
    // The updater is written with mode 0755 because the deferred test later drops it to 0644 to
    // make the same file unrunnable.
    fs::create_directories(dir.file("prog"));
    dir.write("prog/zemyomusicupgrade", "#!/bin/sh\n");
    ::chmod(dir.file("prog/zemyomusicupgrade").c_str(), 0755);
  }
  // Builds a fresh input on each call, so one Check can run twice with different answers.
  // `programDir` ends in "/", and the tests expect the updater path and update.info to be this
  // string plus a name.
  update::StartupCheckResult run(bool noUpdate = false, const std::string& keyFile = {}, bool deferStart = false) {
    update::StartupCheckInput in;
    in.deferStart = deferStart;
    in.programDir = dir.file("prog") + "/";
    in.playerVersion = "1.0.0.1";
    in.upgraderVersion = "1.0.0.1";
    in.noUpdate = noUpdate;
    in.extraKeyFile = keyFile;
    // `ask` captures `this` and returns `answer` when called, so answer edits made after
    // construction but before `run` are what the check sees.
    in.ask = [this] { return answer; };
    // The third argument is ignored. Every call is recorded, including failing ones. A non-zero
    // `spawnError` becomes the result's error; otherwise pid 4242 is returned.
    in.spawn = [this](const std::string& p, const std::vector<std::string>& a, const std::string&) {
      started.push_back({p, a});
      platform::SpawnResult r;
      if (spawnError)
        r.error = spawnError;
      else
        r.pid = 4242;
      return r;
    };
    return update::runStartupUpdateCheck(in);
  }
};

}  // namespace

TEST(StartupUpdateCheck, ANewerPlayerStartsTheInstalledUpdaterAndEndsThePlayer) {
  Check c;
  c.answer.mainVersion = "1.0.1";
  const auto r = c.run();
  EXPECT_TRUE(r.endPlayer);
  EXPECT_EQ(r.latestVersion, "1.0.1");
  ASSERT_EQ(c.started.size(), 1u);
  EXPECT_EQ(c.started[0].program, c.dir.file("prog") + "/zemyomusicupgrade");
  EXPECT_EQ(c.started[0].args, std::vector<std::string>{"update"});
}

// With `noUpdate` set, the newer 2.0 is still reported as `latestVersion`, but nothing is started.
// The URL points at port 1 on loopback, and no prog/upgrade folder appears, so no updater was
// staged.
TEST(StartupUpdateCheck, NoUpdateOnlyRemembersTheNewerVersion) {
  Check c;
  c.answer.mainVersion = "2.0";
  c.answer.updaterVersion = "2.0";
  c.answer.updaterUrl = "http://127.0.0.1:1/never.zip";
  const auto r = c.run(true);
  EXPECT_FALSE(r.endPlayer);
  EXPECT_EQ(r.latestVersion, "2.0");
  EXPECT_TRUE(c.started.empty());
  EXPECT_FALSE(fs::exists(c.dir.file("prog/upgrade")));
}

// spawnError 2 makes the recorded start fail with error 2. The expected message ends in "(2)", so
// the message carries the start's error code.
TEST(StartupUpdateCheck, AnUpdaterThatCannotStartLetsThePlayerGoOnWithAMessage) {
  Check c;
  c.answer.mainVersion = "1.1";
  c.spawnError = 2;
  const auto r = c.run();
  EXPECT_FALSE(r.endPlayer);
  EXPECT_EQ(r.message, "zemyomusicupgrade.exe 구동에 실패하였습니다.(2)");
}

// A player whose window is already up starts the updater only after closing it: the check names
// the updater instead, and only one that can be run.
TEST(StartupUpdateCheck, ADeferredStartNamesTheUpdaterAndStartsItOnlyWhenAsked) {
  Check c;
  c.answer.mainVersion = "1.1";
  // With `deferStart`, the check asks to end the player and returns the updater path in
  // `updaterProgram`, but it must not call `spawn` itself.
  auto r = c.run(false, {}, true);
  EXPECT_TRUE(r.endPlayer);
  EXPECT_TRUE(r.message.empty());
  EXPECT_EQ(r.updaterProgram, c.dir.file("prog") + "/zemyomusicupgrade");
  EXPECT_TRUE(c.started.empty()) << "nothing started by the check itself";

  std::vector<Started> started;
  // A separate recorder is passed straight to `startUpdater`. An empty returned string means the
  // start succeeded.
  auto spawn = [&](const std::string& p, const std::vector<std::string>& a, const std::string&) {
    started.push_back({p, a});
    platform::SpawnResult s;
    s.pid = 4242;
    return s;
  };
  EXPECT_EQ(update::startUpdater(r.updaterProgram, spawn), "");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].args, std::vector<std::string>{"update"});
  // The real start of a program that vanished meanwhile: the member is told.
  EXPECT_EQ(update::startUpdater(c.dir.file("prog/gone")).rfind("zemyomusicupgrade.exe 구동에 실패하였습니다.(", 0), 0u);

  // An updater that cannot be run is the same failure as a start that fails: the player goes on.
  ::chmod(c.dir.file("prog/zemyomusicupgrade").c_str(), 0644);
  // After the chmod to 0644, the same deferred run gives up: the player goes on, no program is
  // named, and the message has the same prefix as a failed spawn.
  r = c.run(false, {}, true);
  EXPECT_FALSE(r.endPlayer);
  EXPECT_TRUE(r.updaterProgram.empty());
  EXPECT_EQ(r.message.rfind("zemyomusicupgrade.exe 구동에 실패하였습니다.(", 0), 0u) << r.message;
}

// First an invalid answer, which must leave the left upgrade folder in place. Then a valid answer
// with equal versions: no latest version, nothing started, and the upgrade folder removed.
TEST(StartupUpdateCheck, NothingNewerRemovesALeftUpgradeFolderAndNoAnswerChangesNothing) {
  Check c;
  fs::create_directories(c.dir.file("prog/upgrade"));
  c.dir.write("prog/upgrade/zemyomusicupgrade", "old");
  c.answer.valid = false;
  EXPECT_FALSE(c.run().endPlayer);
  EXPECT_TRUE(fs::exists(c.dir.file("prog/upgrade"))) << "no answer: nothing is touched";
  c.answer.valid = true;
  const auto r = c.run();
  EXPECT_FALSE(r.endPlayer);
  EXPECT_TRUE(r.latestVersion.empty());
  EXPECT_TRUE(c.started.empty());
  EXPECT_FALSE(fs::exists(c.dir.file("prog/upgrade")));
}

TEST(StartupUpdateCheck, ANewerUpdaterIsFetchedSignedIntoUpgradeAndStartedFromThere) {
  // The reference service serves archives built from one runnable updater script. The archive
  // names used below are requested from its /update/ path.
  updatetest::ReleaseService release({{"zemyomusicupgrade", "#!/bin/sh\necho new updater\n", true}});
  auto& svc = *release.service;
  ASSERT_TRUE(svc.ok()) << svc.error();
  const std::string downloads = "http://" + svc.downloadHost() + "/update/";

  Check c;
  c.answer.updaterVersion = "1.1";
  c.answer.updaterUrl = downloads + "zemyomusic-1.1.zip";
  // Passing the service's public key file as the extra key lets an archive signed by that service
  // verify.
  auto r = c.run(false, svc.updateKeyFile());
  ASSERT_TRUE(r.endPlayer) << r.message;
  ASSERT_EQ(c.started.size(), 1u);
  // A newer updater is started from prog/upgrade, not from the installed copy. update.info beside
  // it holds programDir with its trailing slash.
  EXPECT_EQ(c.started[0].program, c.dir.file("prog/upgrade/zemyomusicupgrade"));
  EXPECT_EQ(c.dir.read("prog/upgrade/zemyomusicupgrade"), "#!/bin/sh\necho new updater\n");
  EXPECT_EQ(c.dir.read("prog/upgrade/update.info"), c.dir.file("prog") + "/");

  // A hostile updater archive: nothing is started, no "upgrade" folder stays, the player goes on.
  for (const char* bad : {"zip-slip.zip", "bad-signature.zip", "truncated.zip"}) {
    // A fresh Check for each bad archive, so no folder or recorded start carries over between
    // cases.
    Check h;
    h.answer.updaterVersion = "1.1";
    h.answer.updaterUrl = downloads + bad;
    r = h.run(false, svc.updateKeyFile());
    EXPECT_FALSE(r.endPlayer) << bad;
    EXPECT_TRUE(h.started.empty()) << bad;
    EXPECT_FALSE(fs::exists(h.dir.file("prog/upgrade"))) << bad;
    // Besides nothing being staged, the installed updater's bytes must be the same script written
    // by the fixture.
    EXPECT_EQ(h.dir.read("prog/zemyomusicupgrade"), "#!/bin/sh\n")
        << bad << ": the installed updater is kept";
  }
}
