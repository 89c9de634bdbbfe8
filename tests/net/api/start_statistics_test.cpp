// The start statistics: delivered starts are forgotten, undelivered ones go with the next start.
#include <gtest/gtest.h>

#include "api_test_support.h"
#include "net/api/start_statistics.h"
#include "service_env.h"
#include "store/cppsqlite3_db.h"
#include "store/store_startup.h"
#include "support/temp_dir.h"

using namespace flowtest;

TEST(StartKind, InstallThenAutostartThenManual) {
  EXPECT_EQ(net::api::startKind(true, true), "10");
  EXPECT_EQ(net::api::startKind(false, true), "30");
  EXPECT_EQ(net::api::startKind(false, false), "20");
}

TEST(StartStatistics, UnreachableStartIsStoredAndSentWithTheNextStart) {
  auto& env = ServiceEnv::shared();
  env.reset();
  signOutOfRequests();
  testsupport::TempDir dir;
  CppSQLite3DB db;
  ASSERT_TRUE(store::openOrRecover(db, dir.file("zemyomusic.dat"), nullptr));

  Global::instance().apiHost_ = "127.0.0.1:1";  // nothing listens there
  EXPECT_EQ(net::api::sendStartStatistics(db, "10", ""), 520);
  EXPECT_TRUE(env.stats().empty());

  env.pointSettingsAtService();
  EXPECT_EQ(net::api::sendStartStatistics(db, "20", ""), 200);
  auto stats = env.stats();
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].field("code"), "LAUNCH_MANUAL;INSTALL");
  EXPECT_EQ(stats[0].field("memUno"), ";");
  EXPECT_EQ(stats[0].field("dt").find(';') != std::string::npos, true);

  // Delivered: nothing is kept, so the third start reports itself alone.
  EXPECT_EQ(net::api::sendStartStatistics(db, "30", ""), 200);
  stats = env.stats();
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats[1].field("code"), "LAUNCH_AUTO");
}
