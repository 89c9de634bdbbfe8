// A whole update against the reference service: its signed archive installs; its hostile ones
// (wrong signature, zip slip, absolute path, link, cut transfer) change nothing.
#include "app/update/update_job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/update/update_texts.h"
#include "support/service_fixture.h"
#include "support/temp_dir.h"
#include "update_fixtures.h"

namespace fs = std::filesystem;

namespace {

using updatetest::snapshot;

// One ReleaseService is shared by the whole suite: it is created in SetUpTestSuite and deleted in
// TearDownTestSuite. Each test gets its own `root_` with prog holding an old player and a settings
// file the release does not contain.
class UpdateJobTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    release_ = new updatetest::ReleaseService(
        {{"zemyomusic", "#!/bin/sh\necho new\n", true}, {"lib/data.txt", "new data"}});
    // `svc_` borrows the pointer owned by `release_`, so it is valid only until TearDownTestSuite
    // deletes `release_`.
    svc_ = release_->service.get();
  }
  static void TearDownTestSuite() { delete release_; }
  void SetUp() override {
    // If the service failed to start, this ASSERT stops the test before any update runs against
    // it.
    ASSERT_TRUE(svc_->ok()) << svc_->error();
    fs::create_directories(root_.file("prog"));
    root_.write("prog/zemyomusic", "#!/bin/sh\necho old\n");
    root_.write("prog/settings.txt", "the member's file");
  }
  // Builds the archive URL under the service's /update/ path and uses the program folder with a
  // trailing slash. It trusts the release key plus the service's key, reloaded on every call. A
  // load failure is reported, but a config is still returned.
  update::UpdateJobConfig config(const std::string& archive) const {
    update::UpdateJobConfig c;
    c.archiveUrl = "http://" + svc_->downloadHost() + "/update/" + archive;
    c.targetDir = root_.file("prog") + "/";
    std::string error;
    update::TrustedKey key;
    EXPECT_TRUE(update::loadPublicKeyFile(svc_->updateKeyFile(), key, error)) << error;
    c.keys = {update::releaseKey(), key};
    return c;
  }

  static updatetest::ReleaseService* release_;
  static testsupport::ServiceFixture* svc_;
  testsupport::TempDir root_;
};

updatetest::ReleaseService* UpdateJobTest::release_ = nullptr;
testsupport::ServiceFixture* UpdateJobTest::svc_ = nullptr;

}  // namespace

TEST_F(UpdateJobTest, TheSignedArchiveInstallsOverTheProgramFolder) {
  update::UpdateJob job(config("zemyomusic-2.0.zip"));
  std::vector<int> progress;
  // Every progress value is collected. The values must end at 100 and never decrease.
  job.onProgress = [&](int v) { progress.push_back(v); };
  ASSERT_EQ(job.run(), update::UpdateOutcome::Installed) << job.detail();
  EXPECT_EQ(root_.read("prog/zemyomusic"), "#!/bin/sh\necho new\n");
  EXPECT_EQ(root_.read("prog/lib/data.txt"), "new data");
  EXPECT_EQ(root_.read("prog/settings.txt"), "the member's file");
  EXPECT_EQ(::access(root_.file("prog/zemyomusic").c_str(), X_OK), 0) << "the program stays runnable";
  // Four entries are expected: zemyomusic, settings.txt, lib and lib/data.txt. Any staging folder
  // left behind would raise the count.
  EXPECT_EQ(snapshot(root_.file("prog")).size(), 4u) << "no staging folder left";
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(UpdateJobTest, HostileOrBrokenArchivesLeaveTheOldVersionUntouched) {
  struct Case {
    const char* archive;
    update::UpdateOutcome expected;
  };
  // A cut transfer and an absent archive both map to DownloadFailed. A wrong signature and unsafe
  // entries each get their own outcome.
  const Case cases[] = {
      {"bad-signature.zip", update::UpdateOutcome::BadSignature},
      {"zip-slip.zip", update::UpdateOutcome::UnsafeArchive},
      {"absolute.zip", update::UpdateOutcome::UnsafeArchive},
      {"symlink.zip", update::UpdateOutcome::UnsafeArchive},
      {"truncated.zip", update::UpdateOutcome::DownloadFailed},
      {"missing.zip", update::UpdateOutcome::DownloadFailed},
  };
  // Snapshots are taken once, before the loop, so each case must leave prog, and everything around
  // it under root, exactly as it was.
  const auto before = snapshot(root_.file("prog"));
  const auto aroundBefore = snapshot(root_.path());
  for (const auto& c : cases) {
    update::UpdateJob job(config(c.archive));
    EXPECT_EQ(job.run(), c.expected) << c.archive << ": " << job.detail();
    EXPECT_EQ(snapshot(root_.file("prog")), before) << c.archive;
    EXPECT_EQ(snapshot(root_.path()), aroundBefore) << c.archive << ": nothing beside the program folder";
    EXPECT_NE(std::string(update::outcomeText(c.expected)), "") << "the member is told";
  }
  // These paths outside the temporary root are checked once, after every case has run.
  EXPECT_FALSE(fs::exists("/tmp/zemyo-absolute-escaped"));
  EXPECT_FALSE(fs::exists("/tmp/zemyo-link-escaped"));
  EXPECT_STREQ(update::outcomeText(update::UpdateOutcome::DownloadFailed), update::texts::kDownloadError);
}

TEST_F(UpdateJobTest, AnArchiveSignedByAnUntrustedKeyIsRefused) {
  // The service's own archive, but the program trusts only its release key.
  auto c = config("zemyomusic-2.0.zip");
  // Trusting only the release key makes the service's own signed archive fail as BadSignature, and
  // the program folder stays the same.
  c.keys = {update::releaseKey()};
  update::UpdateJob job(c);
  const auto before = snapshot(root_.file("prog"));
  EXPECT_EQ(job.run(), update::UpdateOutcome::BadSignature);
  EXPECT_EQ(snapshot(root_.file("prog")), before);
}
