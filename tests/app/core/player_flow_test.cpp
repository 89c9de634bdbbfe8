// The whole engine built by the engine host, with the real audio engine on a silent output paced
// in real time: a member signs in, a catalogue song enters the list, plays to its end, and the
// service receives the stream count, the play log and the full-play report in that order; the
// day's count is written on the main thread. Quitting never waits on a service that hangs.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/core/engine_host.h"
#include "audio/engine/local_player.h"
#include "core_fixture.h"
#include "platform/messages.h"

using namespace coretest;

namespace {

struct EndWatcher : platform::MessageHandler {
  bool ended = false, stopped = false;
  platform::LRESULT handleMessage(std::uint32_t msg, platform::WPARAM w, platform::LPARAM l) override {
    if (msg == 0x46F && static_cast<platform::LPARAM>(w) == l && l > 0) ended = true;
    if (msg == 0x470) stopped = true;
    return 0;
  }
};

// A loopback listener that takes connections and never answers: a service that hangs.
class SilentServer {
public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
  int fd_ = -1;
  int port_ = 0;
};

class PlayerFlowTest : public CoreTest {
protected:
  void SetUp() override {
    CoreTest::SetUp();
    core.reset();  // the host builds its own
    hwnd = platform::registerWindow(&watcher, &loop);
    config.output = soundlib::OutputConfig::of(soundlib::OutputKind::Null);
    config.onPlayCounted = [this](int count) {
      countedOnMainThread = std::this_thread::get_id() == mainThread;
      countedTo = count;
    };
  }
  void TearDown() override {
    host.reset();
    platform::unregisterWindow(hwnd);
    CoreTest::TearDown();
  }
  void startHost() {
    host = std::make_unique<core::EngineHost>(db, loop, config);
    host->start(window, hwnd);
  }

  platform::MessageLoop loop;
  EndWatcher watcher;
  platform::WindowHandle hwnd = 0;
  core::EngineHostConfig config;
  std::unique_ptr<core::EngineHost> host;
  const std::thread::id mainThread = std::this_thread::get_id();
  bool countedOnMainThread = false;
  int countedTo = -1;
};

}  // namespace

TEST_F(PlayerFlowTest, SignedInMemberPlaysACatalogueSongToItsEnd) {
  startHost();
  auto& flows = host->core();
  ASSERT_TRUE(flows.loginTyped("demo", "zemyo1234", false));
  auto* song = flows.addMusicFromWeb("30000010", false);  // "Gulls", 18 seconds
  ASSERT_NE(song, nullptr);
  const int countBefore = db.playCount_;
  ASSERT_TRUE(flows.playMusicItem(song));
  EXPECT_TRUE(song->fullPlay_);
  EXPECT_TRUE(loop.runUntil([&] { return watcher.ended || watcher.stopped; }, std::chrono::seconds(60)));
  EXPECT_TRUE(watcher.ended);
  loop.runUntil([] { return false; }, std::chrono::milliseconds(500));

  const auto reported = env.waitForReports(3);
  EXPECT_EQ(flowtest::paths(reported), (std::vector<std::string>{"/pcplayer/player/jStmCntProc.json",
                                                                  "/pcplayer/player/jStmLog.json",
                                                                  "/pcplayer/player/jFullStmLog.json"}));
  for (const auto& r : reported) EXPECT_EQ(r.member, db.uno_) << r.path;
  EXPECT_EQ(db.playCount_, countBefore + 1);
  EXPECT_EQ(db.playCount_, 1);
  // The status thread decided that the play counts; the store was written on the main thread.
  EXPECT_EQ(countedTo, 1);
  EXPECT_TRUE(countedOnMainThread);
  host->stop();
  EXPECT_FALSE(logHas("not sent"));
}

TEST_F(PlayerFlowTest, QuittingDoesNotWaitOnAServiceThatHangsAndLogsTheUnsentReports) {
  SilentServer silent;
  startHost();
  Global::instance().apiHost_ = silent.host();
  // A report in its retries against a service that accepts and never answers (about 16 s in all)
  // and two more behind it.
  host->notifier().notifyStreamCount(1, "1001", "30000010", "40000001", "50000001", "");
  host->notifier().notifyStreamLog(1, "1001", "LOGPARAM");
  host->notifier().notifyFullStreamLog(1, "1001", "30000010");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the first one is in flight

  const auto begin = std::chrono::steady_clock::now();
  host->stop();
  const auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_LT(took, std::chrono::seconds(4)) << "quitting waited on the network";
  const std::string log = logText();
  EXPECT_NE(log.find("ServerNotifier::stop report not sent: kind=3, source=1, unm=1001, xgnm=30000010"), std::string::npos)
      << log;
  EXPECT_NE(log.find("kind=2, source=1, unm=1001"), std::string::npos) << log;
  EXPECT_NE(log.find("kind=1, source=1, unm=1001, xgnm=30000010"), std::string::npos) << log;

  // A host started again in the same process talks to the network again.
  env.pointSettingsAtService();
  startHost();
  EXPECT_TRUE(host->core().loginTyped("demo", "zemyo1234", false));
}
