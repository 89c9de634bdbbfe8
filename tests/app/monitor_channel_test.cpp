/*
 * Checks that a channel created on the player side is read back unchanged through a second handle
 * opened on the same shared block, that the raw bytes sit at fixed little-endian offsets, and that
 * the action ring, its counter and the text fields keep their size limits. SetUp points
 * XDG_RUNTIME_DIR at a fresh temporary folder before each test, so create and open within one test
 * meet the same block and no other test's.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "app/channels/monitor_channel.h"

#include "support/temp_dir.h"

namespace {

// Shared memory names follow the runtime folder: a private one per test keeps tests that run at
// the same time apart.
class MonitorChannelTest : public ::testing::Test {
protected:
  // The last argument replaces any inherited value; it must be set before create or open, since
  // the block's name is taken from it.
  void SetUp() override { setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1); }
  testsupport::TempDir runtime;
};

TEST_F(MonitorChannelTest, LayoutIsWhatTheMonitorReads) {
  MonitorChannel player;
  ASSERT_TRUE(player.create(0x10, 4242, "OS : 6.1, APP : 1.0.0.1, IE : Qt"));
  MonitorChannel monitor;
  // open attaches to the block made by create above and would fail without it.
  ASSERT_TRUE(monitor.open());
  EXPECT_EQ(monitor.processId(), 4242u);
  EXPECT_EQ(monitor.window(), 0x10u);
  // Both handles map the same memory, so the setter on the player's handle shows through the
  // monitor's handle without reopening.
  EXPECT_FALSE(monitor.normalExit());
  player.setNormalExit(true);
  EXPECT_TRUE(monitor.normalExit());
  player.setSession("1.0.0.1&6.1&77^tok^김민수");
  EXPECT_EQ(monitor.session(), "1.0.0.1&6.1&77^tok^김민수");
  EXPECT_EQ(monitor.systemInfo(), "OS : 6.1, APP : 1.0.0.1, IE : Qt");

  // Raw bytes at the fixed offsets, little-endian, the session in the Korean code page.
  platform::SharedMemory raw;
  ASSERT_TRUE(raw.open(MonitorChannel::kName, MonitorChannel::kSize));
  const auto* b = static_cast<const unsigned char*>(raw.data());
  EXPECT_EQ(b[0], 123);
  // 4242 is 0x1092, so byte 16 must hold 0x92 and byte 17 must hold 0x10; only the two low bytes
  // are checked.
  EXPECT_EQ(b[16] | (b[17] << 8), 4242);
  EXPECT_EQ(b[20], 1);
  // Three Hangul characters are nine bytes in UTF-8, so a six-byte match in the 256 bytes from
  // offset 28 passes only if the session was converted before being stored.
  EXPECT_NE(::memmem(b + 28, 256, "\xB1\xE8\xB9\xCE\xBC\xF6", 6), nullptr);
}

TEST_F(MonitorChannelTest, ActionRingAndLastPlaybackKeepTheirLimits) {
  MonitorChannel ch;
  ASSERT_TRUE(ch.create(1, static_cast<std::uint32_t>(getpid()), "info"));
  for (int i = 1; i <= 7; ++i) ch.recordAction("CSetupDlg::OnCommand", std::to_string(1000 + i) + ":0");
  // Counter n goes to slot n % 5: 6 → 1, 7 → 2, 3 → 3 ...
  EXPECT_EQ(ch.action(1), "6,CSetupDlg::OnCommand,1006:0");
  EXPECT_EQ(ch.action(2), "7,CSetupDlg::OnCommand,1007:0");
  // Slot 3 still holds counter 3, because counter 8 has not been recorded yet.
  EXPECT_EQ(ch.action(3), "3,CSetupDlg::OnCommand,1003:0");
  // These calls take counters 8 to 990 and then wrap, so call 991 gets counter 1 and overwrites
  // slot 1.
  for (int i = 8; i <= 991; ++i) ch.recordAction("CZemyoMusicDlg::OnCommand", "");
  EXPECT_EQ(ch.action(1), "1,CZemyoMusicDlg::OnCommand,") << "the counter restarts at 1 after 990";

  std::string longText(300, 'a');
  // The next counter is 2, so this entry lands in slot 2 and is cut to 255 bytes.
  ch.recordAction(longText, "");
  EXPECT_EQ(ch.action(2).size(), 255u);

  std::string korean;
  // 200 characters of three UTF-8 bytes each give 600 bytes, more than the field holds, so the
  // stored text must be cut.
  for (int i = 0; i < 200; ++i) korean += "가";
  char kind = 0;
  ch.setLastPlayback('M', korean);
  EXPECT_EQ(ch.lastPlayback(&kind).size() % 3, 0u) << "no half character at the cut";
  EXPECT_EQ(kind, 'M');
  // A zero kind with empty text clears the kind as well.
  ch.setLastPlayback(0, "");
  ch.lastPlayback(&kind);
  EXPECT_EQ(kind, 0);
}

}  // namespace
