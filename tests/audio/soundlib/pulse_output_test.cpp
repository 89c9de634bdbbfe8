// The PulseAudio back end against a private daemon with null sinks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "audio/audio_files.h"
#include "audio/soundlib/sound_library.h"
#include "support/pulse_fixture.h"
#include "support/temp_dir.h"
#include "vexil/log.h"

using namespace soundlib;
using namespace std::chrono_literals;

namespace {

// Checks the predicate first, then every 10 ms. It returns false once the limit has passed with
// the predicate still false.
template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = 3000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::vector<DeviceInfo> devices(SoundLibrary& lib) {
  std::vector<DeviceInfo> list;
  DeviceInfo info;
  // Device numbers start at 1 and the loop stops at the first failure, so list[i] is device i+1.
  for (int i = 1; lib.getDeviceInfo(i, &info); ++i) list.push_back(info);
  return list;
}

// Each null sink becomes a device in the server's order, with "first" as the default. Changes made
// on the server show up later, so they are polled. The handler may be called while the test thread
// reads, hence the mutex.
TEST(PulseOutputTest, SinksAreDevicesAndFollowTheServer) {
  testsupport::PulseDaemon pulse({"first", "second"});
  ASSERT_TRUE(pulse.ready());
  SoundLibrary lib(OutputConfig::pulse(pulse.server()));
  std::mutex m;
  std::vector<std::pair<DeviceEvent, std::string>> events;
  lib.setDeviceEventHandler([&](DeviceEvent e, const std::string& name) {
    std::lock_guard lock(m);
    events.emplace_back(e, name);
  });
  auto list = devices(lib);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].driver, "first");
  EXPECT_TRUE(list[0].isDefault);
  EXPECT_FALSE(list[1].isDefault);

  ASSERT_TRUE(pulse.setDefault("second"));
  EXPECT_TRUE(waitFor([&] { return devices(lib)[1].isDefault; }));
  ASSERT_TRUE(pulse.removeSink("first"));
  // The removed sink keeps its place in the list and is only marked disabled.
  EXPECT_TRUE(waitFor([&] { return !devices(lib)[0].enabled; }));
  ASSERT_TRUE(pulse.addSink("third"));
  EXPECT_TRUE(waitFor([&] { return devices(lib).size() == 3 && devices(lib)[2].enabled; }));
  // Device numbers stay: "first" keeps number 1, disabled.
  EXPECT_EQ(devices(lib)[0].driver, "first");
  // A disabled device cannot be opened, so init fails and reports a device error.
  EXPECT_FALSE(lib.init(1, 44100, 0, 0));
  EXPECT_EQ(lib.errorGetCode(), kErrorDevice);
  // The lock is held until the end of the test, so no late event can touch the vector while it is
  // searched.
  std::lock_guard lock(m);
  auto has = [&](DeviceEvent e) {
    return std::any_of(events.begin(), events.end(), [&](const auto& x) { return x.first == e; });
  };
  EXPECT_TRUE(has(DeviceEvent::DefaultChanged));
  EXPECT_TRUE(has(DeviceEvent::Removed));
  EXPECT_TRUE(has(DeviceEvent::Added));
}

// Both devices are opened and the stream starts on device 1. It is then moved to device 2 and
// device 1 is freed. The End sync must still fire, at about 1.5 s, proving the stream played on
// without device 1.
TEST(PulseOutputTest, PlaysInRealTimeAndMovesToAnotherSink) {
  testsupport::PulseDaemon pulse({"first", "second"});
  ASSERT_TRUE(pulse.ready());
  testsupport::TempDir dir;
  ASSERT_TRUE(testsupport::makeTone(dir.file("tone.wav"), 1.5));
  SoundLibrary lib(OutputConfig::pulse(pulse.server()));
  ASSERT_TRUE(lib.init(1, 44100, 0, 0));
  ASSERT_TRUE(lib.init(2, 44100, 0, 0));
  ASSERT_TRUE(lib.setDevice(1));
  Handle h = lib.streamCreateFile(dir.file("tone.wav"), 0, 0, 0);
  ASSERT_NE(h, 0u);
  std::atomic<int> ends{0};
  lib.channelSetSync(
      h, SyncType::End, 0, [](Handle, Handle, std::uint32_t, void* u) { ++*static_cast<std::atomic<int>*>(u); },
      &ends);
  ASSERT_TRUE(lib.channelPlay(h, false));
  ASSERT_TRUE(waitFor([&] { return lib.channelGetPosition(h) > 0; }));
  std::this_thread::sleep_for(300ms);
  const double at = lib.channelBytes2Seconds(h, lib.channelGetPosition(h));
  EXPECT_LT(at, 1.0);  // paced by the sink, not decoded at once
  ASSERT_TRUE(lib.channelSetDevice(h, 2));
  EXPECT_EQ(lib.channelGetDevice(h), 2);
  // free() acts on the current device, so device 1 is selected first.
  ASSERT_TRUE(lib.setDevice(1));
  ASSERT_TRUE(lib.free());  // the stream is no longer on device 1 and survives
  EXPECT_TRUE(waitFor([&] { return ends == 1; }, 5000ms));
  EXPECT_GE(lib.channelBytes2Seconds(h, lib.channelGetPosition(h)), 1.4);
}

// A pause holds the server stream while the mixer may be waiting for room in it (room a held
// stream never makes): the resume must let the stream go itself, or nothing plays again.
TEST(PulseOutputTest, PlayingResumesAfterAPause) {
  testsupport::PulseDaemon pulse({"first"});
  ASSERT_TRUE(pulse.ready());
  testsupport::TempDir dir;
  ASSERT_TRUE(testsupport::makeTone(dir.file("tone.wav"), 4.0));
  SoundLibrary lib(OutputConfig::pulse(pulse.server()));
  ASSERT_TRUE(lib.init(1, 44100, 0, 0));
  Handle h = lib.streamCreateFile(dir.file("tone.wav"), 0, 0, 0);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(lib.channelPlay(h, false));
  auto seconds = [&] { return lib.channelBytes2Seconds(h, lib.channelGetPosition(h)); };
  // Each round waits for 0.2 s of progress, pauses, and checks that the position holds steady
  // within 0.05 s across 200 ms before resuming.
  for (int round = 0; round < 3; ++round) {
    const double before = seconds();
    ASSERT_TRUE(waitFor([&] { return seconds() > before + 0.2; })) << "round " << round << " plays on";
    ASSERT_TRUE(lib.channelPause(h));
    std::this_thread::sleep_for(200ms);
    const double paused = seconds();
    std::this_thread::sleep_for(200ms);
    EXPECT_NEAR(seconds(), paused, 0.05) << "held while paused";
    ASSERT_TRUE(lib.channelPlay(h, false));
  }
  const double resumed = seconds();
  EXPECT_TRUE(waitFor([&] { return seconds() > resumed + 0.2; })) << "plays after the last resume";
}

// The sound-server monitor says "connection lost" when the server goes, not when we quit.
TEST(PulseOutputTest, ConnectionLostIsLoggedWhenTheServerGoesNotOnQuit) {
  // The library logs to a file in the temp folder, enabled through an atomic flag whose address is
  // handed to the log.
  testsupport::TempDir dir;
  std::atomic<bool> logOn{true};
  vexil::Log::instance().setPath(dir.file("sound.log"));
  vexil::Log::instance().setEnabledFlag(&logOn);
  {
    testsupport::PulseDaemon pulse({"first"});
    ASSERT_TRUE(pulse.ready());
    SoundLibrary lib(OutputConfig::pulse(pulse.server()));
    // lib is declared after pulse, so it is destroyed first: the library quits while the server is
    // still running.
    ASSERT_TRUE(lib.init(1, 44100, 0, 0));
  }
  EXPECT_EQ(dir.read("sound.log").find("connection lost"), std::string::npos) << dir.read("sound.log");
  {
    auto pulse = std::make_unique<testsupport::PulseDaemon>(std::vector<std::string>{"first"});
    ASSERT_TRUE(pulse->ready());
    SoundLibrary lib(OutputConfig::pulse(pulse->server()));
    // The daemon is stopped while the library is still connected, which must write "connection
    // lost" to the log.
    pulse.reset();
    EXPECT_TRUE(waitFor([&] { return dir.read("sound.log").find("connection lost") != std::string::npos; }));
  }
  // The flag is detached before logOn goes out of scope.
  vexil::Log::instance().setEnabledFlag(nullptr);
}

}  // namespace
