/*
 * Tests the start-up pieces of the player. It checks how the whole command line is parsed, the
 * size limit on a forwarded path and the filters for outside messages. It checks the
 * single-instance lock, where a second process only activates the first and may forward a file to
 * it, and the ending of a hung lock holder that has no window. It also checks PlayerStartup, whose
 * prepare step handles the log files and whose finish step applies the flag files and the
 * autostart setting, called in that order. Each test works under its own temporary folder.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "settings/global.h"
#include "app/channels/outside_messages.h"
#include "app/startup/player_startup.h"
#include "app/startup/single_instance.h"
#include "platform/autostart.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/window_endpoint.h"
#include "support/temp_dir.h"
#include "vexil/log.h"

namespace {

using testsupport::TempDir;

// Only the exact words autorun, noupdate and admin set flags; any other text is taken whole as one
// path, with surrounding quotes stripped, and kept as openFile only if it names an existing
// regular file. Forwarding is wanted for everything except the empty text, autorun and noupdate.
TEST(CommandLine, WholeTextDecidesTheMeaning) {
  TempDir dir;
  dir.write("song one.mp3", "x");
  const std::string song = dir.file("song one.mp3");
  struct Case {
    std::string text;
    bool autoRun, noUpdate, admin;
    std::string openFile;
    bool forward;
  } cases[] = {
      {"", false, false, false, "", false},
      {"autorun", true, false, false, "", false},
      {"noupdate", false, true, false, "", false},
      {"admin", false, false, true, "", true},
      {"Autorun", false, false, false, "", true},  // case-sensitive
      {song, false, false, false, song, true},
      {"\"" + song + "\"", false, false, false, song, true},
      {dir.file("missing.mp3"), false, false, false, "", true},
      {dir.path(), false, false, false, "", true},  // a folder is not a file
  };
  for (const auto& c : cases) {
    auto cmd = parseCommandLine(c.text);
    EXPECT_EQ(cmd.autoRun, c.autoRun) << c.text;
    EXPECT_EQ(cmd.noUpdate, c.noUpdate) << c.text;
    EXPECT_EQ(cmd.admin, c.admin) << c.text;
    EXPECT_EQ(cmd.openFile, c.openFile) << c.text;
    EXPECT_EQ(cmd.worthForwarding(), c.forward) << c.text;
  }
  // Arguments are joined with single spaces and no quoting, so the space inside "/a b/c" passes
  // through as it is.
  EXPECT_EQ(joinArguments({"/a b/c", "d"}), "/a b/c d");
}

TEST(SingleInstance, ForwardPayloadFitsTheReceiversBufferOrIsRefused) {
  EXPECT_EQ(forwardPayload("/노래.mp3"), std::string("/\xB3\xEB\xB7\xA1.mp3") + '\0');
  // 255 ASCII bytes plus the terminating NUL make 256, the largest payload accepted; one byte more
  // gives an empty string.
  EXPECT_EQ(forwardPayload(std::string(255, 'a')).size(), 256u);
  EXPECT_EQ(forwardPayload(std::string(256, 'a')), "");
  // 128 Korean characters are 256 bytes in the code page: too long, though only 128 characters.
  std::string korean;
  for (int i = 0; i < 128; ++i) korean += "가";
  EXPECT_EQ(forwardPayload(korean), "");
}

// Records copy-data payloads and the numbers of all other messages so the test can compare exactly
// what arrived; every message is answered with 1.
struct Inbox : platform::MessageHandler {
  std::vector<std::uint32_t> posted;
  std::vector<std::string> copies;
  platform::LRESULT handleMessage(std::uint32_t msg, platform::WPARAM, platform::LPARAM l) override {
    if (msg == platform::WM_COPYDATA) {
      auto* cds = reinterpret_cast<const platform::CopyData*>(l);
      // cbData bytes are copied, so the payload's trailing NUL is kept and the copy can be
      // compared with forwardPayload directly.
      copies.emplace_back(static_cast<const char*>(cds->lpData), cds->cbData);
    } else {
      posted.push_back(msg);
    }
    return 1;
  }
};

class SingleInstanceTest : public ::testing::Test {
protected:
  TempDir dir;
  // Lock folder and window folder under this test's temporary directory, so tests that run at the
  // same time never share an instance lock.
  std::string run() { return dir.path() + "/run"; }
  std::string windows() { return dir.path() + "/windows"; }
};

// Other programs reach the player and its panel with their outside messages only: the numbers the
// windows use between their own threads carry pointers (0x486 a play-list item, 0x495 lyrics).
TEST(OutsideMessages, OnlyTheOutsideNumbersPass) {
  struct Case {
    std::uint32_t msg;
    std::uintptr_t kind;
    bool player, panel;
  } cases[] = {
      {0x492, 0, true, false},       {platform::WM_COPYDATA, 0x494, true, false},
      {platform::WM_COPYDATA, 0x495, false, false}, {0x0111, 0, true, false},
      {0x4C9, 0, true, false},       {0x4D0, 0, true, false},
      {0x4C8, 0, false, false},      {0x4D1, 0, false, false},
      {0x486, 0, false, false},      {0x495, 0, false, false},
      {0x52D, 0, false, true},       {0x52F, 0, false, true},
      {0x530, 0, false, false},      {0x0010, 0, false, true},
      {0x0201, 0, false, true},      {0x0202, 0, false, true},
  };
  // The kind is passed to both filters for every case; only copy-data messages are told apart by
  // it here (0x494 passes the player, 0x495 does not).
  for (const auto& c : cases) {
    EXPECT_EQ(outside::playerAccepts(c.msg, c.kind), c.player) << std::hex << c.msg << " " << c.kind;
    EXPECT_EQ(outside::panelAccepts(c.msg, c.kind), c.panel) << std::hex << c.msg << " " << c.kind;
  }
}

TEST_F(SingleInstanceTest, SecondStartActivatesTheFirstAndForwardsOnlyWhatIsWorthIt) {
  // The first check takes the lock and returns Run; the window registered below is what later
  // starts find.
  auto first = checkSingleInstance(parseCommandLine(""), run(), windows());
  ASSERT_EQ(first.decision, InstanceDecision::Run);
  platform::MessageLoop loop;
  Inbox inbox;
  auto hwnd = platform::registerWindow(&inbox, &loop);
  platform::WindowEndpoint endpoint(kMainWindowTitle, hwnd, outside::playerAccepts, windows());
  ASSERT_TRUE(endpoint.valid());

  struct Case {
    std::string cmd;
    bool forwarded;
  } cases[] = {{"autorun", false}, {"noupdate", false}, {"", false}, {"/x/노래.mp3", true},
               {std::string(300, 'a'), false}};
  for (const auto& c : cases) {
    inbox.posted.clear();
    inbox.copies.clear();
    // The second start runs in its own process, as it would for real (flock is per open file).
    pid_t child = fork();
    if (child == 0) {
      auto second = checkSingleInstance(parseCommandLine(c.cmd), run(), windows());
      // The exit status carries the decision back to the parent: 0 means Forwarded.
      _exit(second.decision == InstanceDecision::Forwarded ? 0 : 1);
    }
    int status = -1;
    bool done = false;
    for (int i = 0; i < 500 && !done; ++i)
      done = loop.runUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::milliseconds(20));
    loop.processPending();
    ASSERT_TRUE(done);
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.cmd;
    // Every case, flags included, produces exactly one activation message.
    EXPECT_EQ(inbox.posted, std::vector<std::uint32_t>{UM_ACTIVATE_PLAYER}) << c.cmd;
    if (c.forwarded) {
      ASSERT_EQ(inbox.copies.size(), 1u);
      // The 300-character text would be forwarded by the parser's rule, but its payload exceeds
      // 256 bytes and is empty, so nothing is sent.
      EXPECT_EQ(inbox.copies[0], forwardPayload(c.cmd));
    } else {
      EXPECT_TRUE(inbox.copies.empty()) << c.cmd;
    }
  }
  // Unregistered so no later test finds a window whose handler is gone.
  platform::unregisterWindow(hwnd);
}

TEST_F(SingleInstanceTest, AHungFirstInstanceWithoutAWindowIsEndedAndTheNewOneRuns) {
  // The "hung player": a process named like the player that holds the lock and has no window.
  std::filesystem::copy_file("/bin/sleep", dir.file("zemyomusic-hung"));
  std::filesystem::create_directories(run());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t hung = fork();
  if (hung == 0) {
    // Without close-on-exec, so the lock stays held by the program it becomes.
    int fd = open((run() + "/" + kInstanceMutexName + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    char c = 'r';
    (void)!write(ready[1], &c, 1);
    execl(dir.file("zemyomusic-hung").c_str(), "zemyomusic-hung", "60", nullptr);
    _exit(1);
  }
  char c;
  // Blocks until the child holds the lock, so the check cannot run before the lock is taken.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // Waits up to 100 × 10 ms for the exec'd program to appear under its new name.
  for (int i = 0; i < 100 && platform::findUserProcesses("zemyomusic-hung").empty(); ++i) usleep(10000);
  auto check = checkSingleInstance(parseCommandLine(""), run(), windows(), "zemyomusic-hung");
  EXPECT_EQ(check.decision, InstanceDecision::Run);
  EXPECT_EQ(check.terminatedHungInstances, 1);
  EXPECT_FALSE(check.mutex->alreadyExists()) << "the lock is ours after the hung player ended";
  // Reaps the killed child.
  waitpid(hung, nullptr, 0);
}

// Every path points into the temporary folder; the config and data folders are left uncreated so
// each test decides what exists.
class PlayerStartupTest : public ::testing::Test {
protected:
  void SetUp() override {
    paths.programDir = dir.path() + "/program/";
    paths.configDir = dir.path() + "/config/";
    paths.dataDir = dir.path() + "/data/";
    paths.cacheDir = dir.path() + "/cache/";
    paths.stateDir = dir.path() + "/state/";
    paths.runtimeDir = dir.path() + "/run/";
    paths.iniFile = paths.configDir + "zemyomusic.ini";
    paths.databaseFile = paths.dataDir + "zemyomusic.dat";
    paths.logFile = paths.stateDir + "zemyomusic.log";
    paths.oldLogFile = paths.stateDir + "zemyomugic.log";
    paths.musicDir = dir.path() + "/music";
    paths.autostartFile = dir.path() + "/autostart/zemyomusic.desktop";
    std::filesystem::create_directories(paths.programDir);
    std::filesystem::create_directories(paths.stateDir);
    std::filesystem::create_directories(paths.musicDir);
  }
  void TearDown() override {
    // Leaves the process-wide logger with no flag pointer and no path into this test's folder,
    // which is removed afterwards.
    vexil::Log::instance().setEnabledFlag(nullptr);
    vexil::Log::instance().setPath("");
  }
  std::string logText() { return dir.read("state/zemyomusic.log"); }
  TempDir dir;
  platform::Paths paths;
};

// A 5,000,000-byte log is appended to only with noupdate; for the other command lines it is
// replaced, and the old log file is removed in every case.
TEST_F(PlayerStartupTest, BigLogSurvivesNoupdateAndGoesAtANormalStart) {
  const std::string big(5'000'000, 'x');
  struct Case {
    const char* cmd;
    bool kept;
  } cases[] = {{"noupdate", true}, {"", false}, {"autorun", false}};
  for (const auto& c : cases) {
    dir.write("state/zemyomusic.log", big);
    dir.write("state/zemyomugic.log", "old");
    PlayerStartup s(paths);
    s.prepare(c.cmd, "engine 1");
    const std::string text = logText();
    EXPECT_EQ(text.size() > big.size(), c.kept) << c.cmd;
    EXPECT_NE(text.find("# zemyomusic started ================>\r\n"), std::string::npos);
    EXPECT_NE(text.find(" OS : "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(paths.oldLogFile));
  }
}

TEST_F(PlayerStartupTest, FlagFilesAndAutostartFollowTheSettings) {
  dir.write("program/debug", "");
  dir.write("program/log.ini", "");
  std::filesystem::create_directories(paths.configDir);
  dir.write("config/zemyomusic.ini", "[Setup]\nUseLog=false\nAutoStart=true\n");
  {
    PlayerStartup s(paths);
    s.prepare("", "engine 1");
    EXPECT_TRUE(s.state().debugMode);
    // Before finish, useLog_ still holds the false value read from the settings file; finish
    // forces it on because log.ini is present and removes that file.
    EXPECT_FALSE(Global::instance().useLog_);
    s.finish();
    EXPECT_TRUE(s.state().logForcedOn);
    EXPECT_TRUE(Global::instance().useLog_);
    EXPECT_FALSE(std::filesystem::exists(paths.programDir + "log.ini"));
    EXPECT_TRUE(platform::autostartEntryExists(paths.autostartFile));
  }
  dir.write("config/zemyomusic.ini", "[Setup]\nAutoStart=false\n");
  PlayerStartup s(paths);
  s.prepare("", "engine 1");
  s.finish();
  EXPECT_FALSE(platform::autostartEntryExists(paths.autostartFile));
  // The same format is used for the system-info text stored in the monitor channel.
  EXPECT_EQ(PlayerStartup::systemInfoLine("6.1", "1.0.0.1", "Qt 6"), "OS : 6.1, APP : 1.0.0.1, IE : Qt 6");
}

}  // namespace
