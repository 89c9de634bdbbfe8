// The monitor's wait on the player through the real channel and a real process: a kill is
// noticed at once, a normal exit is told apart, another user's channel is refused.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <future>

#include "child_process.h"
#include "private_runtime_dir.h"
#include "monitor/player_watch.h"
#include "net/session_key_cipher.h"
#include "platform/shared_memory.h"
#include "support/temp_dir.h"

using namespace monitortest;
using Clock = std::chrono::steady_clock;

namespace {

// Registered during static initialisation, so this environment is set up before any test here.
const auto* gEnvironment = ::testing::AddGlobalTestEnvironment(new PrivateRuntimeDir);

std::string standIn() { return std::string(ZEMYO_BUILD_DIR) + "/tests/monitor/monitor_test_player"; }

struct Player {
  ChildProcess process{standIn(), {}};
  bool ready() {
    std::string line;
    return process.started() && process.readLine(line, std::chrono::seconds(10)) && line == "ready";
  }
};

}  // namespace

TEST(PlayerWatch, AKilledPlayerIsNoticedWithinASecond) {
  Player player;
  ASSERT_TRUE(player.ready());
  monitor::PlayerWatch watch;
  ASSERT_TRUE(watch.open());
  EXPECT_EQ(watch.playerId(), static_cast<std::uint32_t>(player.process.pid()));
  // wait() blocks, so it runs on its own thread and the test watches the future.
  auto outcome = std::async(std::launch::async, [&] { return watch.wait(); });
  // The watch blocks while the player runs.
  EXPECT_EQ(outcome.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  const auto killed = Clock::now();
  player.process.kill(SIGKILL);
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_LT(Clock::now() - killed, std::chrono::seconds(1));
  EXPECT_EQ(outcome.get(), monitor::WatchOutcome::AbnormalEnd);
}

TEST(PlayerWatch, TheWayThePlayerEndedDecides) {
  struct Case {
    const char* command;  // nullptr: input closed, the player ends without its mark
    monitor::WatchOutcome outcome;
  } cases[] = {
      {"exit", monitor::WatchOutcome::NormalExit},
      {"restart", monitor::WatchOutcome::RestartElevated},
      {nullptr, monitor::WatchOutcome::AbnormalEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command ? c.command : "no mark");
    Player player;
    ASSERT_TRUE(player.ready());
    monitor::PlayerWatch watch;
    ASSERT_TRUE(watch.open());
    auto outcome = std::async(std::launch::async, [&] { return watch.wait(); });
    if (c.command) player.process.writeLine(c.command);
    else player.process.closeInput();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(outcome.get(), c.outcome);
  }
}

TEST(PlayerWatch, MissingChannelGoneProcessAndStop) {
  // The player killed by an earlier case left its block behind, as a crash does.
  ::shm_unlink(platform::SharedMemory::systemName(MonitorChannel::kName).c_str());
  monitor::PlayerWatch none;
  EXPECT_FALSE(none.open());
  EXPECT_EQ(none.wait(), monitor::WatchOutcome::NoChannel);

  // The channel names a process that has already gone: the flags are read at once.
  MonitorChannel channel;
  // 999999999 names no running process, so wait() returns at once from the flags. After
  // setNormalExit, the second wait returns NormalExit, which shows that each wait reads the flags
  // again.
  ASSERT_TRUE(channel.create(1, 999'999'999u, "info"));
  monitor::PlayerWatch gone;
  ASSERT_TRUE(gone.open());
  EXPECT_EQ(gone.wait(), monitor::WatchOutcome::AbnormalEnd);
  channel.setNormalExit(true);
  EXPECT_EQ(gone.wait(), monitor::WatchOutcome::NormalExit);

  // A live process (this one): only stop() ends the wait.
  channel.create(1, static_cast<std::uint32_t>(::getpid()), "info");
  monitor::PlayerWatch self;
  ASSERT_TRUE(self.open());
  auto outcome = std::async(std::launch::async, [&] { return self.wait(); });
  EXPECT_EQ(outcome.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  self.stop();
  EXPECT_EQ(outcome.get(), monitor::WatchOutcome::Stopped);

  MonitorChannel empty;
  channel.close();
  // The first channel is closed before this create. A channel carrying pid 0 still opens, but its
  // wait gives NoPlayer.
  ASSERT_TRUE(empty.create(1, 0, "info"));
  monitor::PlayerWatch noHost;
  ASSERT_TRUE(noHost.open());
  EXPECT_EQ(noHost.wait(), monitor::WatchOutcome::NoPlayer);
}

TEST(PlayerWatch, AnotherUsersChannelIsRefused) {
  // Only root can hand the block's file to another owner.
  if (::getuid() != 0) GTEST_SKIP() << "needs root to give the block to another user";
  MonitorChannel channel;
  ASSERT_TRUE(channel.create(1, static_cast<std::uint32_t>(::getpid()), "info"));
  // The block's file under /dev/shm. At the end, substr(8) strips the 8 characters of "/dev/shm"
  // to get back the name that shm_unlink takes.
  const std::string path = "/dev/shm" + platform::SharedMemory::systemName(MonitorChannel::kName);
  // Gives the block to another uid and gid; open() must then refuse it and wait() report
  // NoChannel.
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  monitor::PlayerWatch watch;
  EXPECT_FALSE(watch.open());
  EXPECT_EQ(watch.wait(), monitor::WatchOutcome::NoChannel);
  ::shm_unlink(path.substr(8).c_str());
}

TEST(MonitorUpload, DumpAndFormComeFromTheChannel) {
  MonitorChannel channel;
  ASSERT_TRUE(channel.create(1, 1, "OS : 6.1, APP : 1.0.0.1, IE : 11"));
  channel.recordAction("CZemyoMusicDlg::OnCommand", "1001:0");
  channel.recordAction("CSetupDlg::OnInitDialog", "");
  // tm_year counts from 1900 and tm_mon from 0, so the stamp in the dump shows a four-digit year
  // and a month one higher than tm_mon.
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 3;
  t.tm_hour = 4;
  t.tm_min = 5;
  t.tm_sec = 6;
  const std::string marker = "=========================DUMP=========================\r\n";
  // The dump is a marker, the timestamp, the info given to create, one line per recorded action as
  // index,name,argument numbered from 1, and the marker again. Every line ends in CRLF.
  EXPECT_EQ(monitor::crashDump(channel, t), marker + "2026-12-03 04:05:06\r\n" +
                                                "OS : 6.1, APP : 1.0.0.1, IE : 11\r\n"
                                                "1,CZemyoMusicDlg::OnCommand,1001:0\r\n"
                                                "2,CSetupDlg::OnInitDialog,\r\n" +
                                                marker);

  // The session is split at '&' into the app version, the OS version and the rest. With no rest,
  // as for a guest or an empty session, uxslk is empty.
  const auto guest = monitor::uploadFormFromSession("1.0.0.1&6.1&", t, "secret");
  EXPECT_EQ(guest.apvn, "1.0.0.1");
  EXPECT_EQ(guest.ovn, "6.1");
  EXPECT_EQ(guest.uxslk, "");
  EXPECT_EQ(monitor::uploadFormFromSession("", t, "secret").uxslk, "");
  // %2E decodes to '.', so the encoded versions come out plain.
  const auto member = monitor::uploadFormFromSession("1%2E0%2E0%2E1&6%2E1&5^token^demo", t, "secret");
  EXPECT_EQ(member.apvn, "1.0.0.1") << "the player keeps the versions encoded";
  EXPECT_EQ(member.ovn, "6.1");
  // uxslk is cipher text under the key passed in. Decrypted, it is month, day, hour and minute in
  // two digits each (tm_mon + 1 = 12, 03, 04, 05), then '^' and the session after its second '&'.
  const auto plain = net::SessionKeyCipher("secret").decrypt(member.uxslk);
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, "12030405^5^token^demo");
}
