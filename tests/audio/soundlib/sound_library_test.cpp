// The sound library on real files made with ffmpeg, through its null and WAV outputs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio/audio_files.h"
#include "audio/soundlib/sound_library.h"
#include "support/temp_dir.h"

using namespace soundlib;
using namespace std::chrono_literals;
using testsupport::db;
using testsupport::rmsLeft;

namespace {

class SoundLibraryTest : public ::testing::Test {
protected:
  // The temp folder is created on the heap once for the whole suite and deleted in
  // TearDownTestSuite, so every test reads the same generated files. A failed ASSERT here leaves
  // the remaining files unmade.
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    for (const char* ext : {"mp3", "mp2", "flac", "ogg", "wav"})
      ASSERT_TRUE(testsupport::makeTone(file(std::string("tone1s.") + ext), 1.0)) << ext;
    ASSERT_TRUE(testsupport::makeTone(file("tone2s.wav"), 2.0));
    ASSERT_TRUE(testsupport::makeTone(file("sine1k.wav"), 1.0, 1000.0, "", 0.25));
    ASSERT_TRUE(testsupport::makeTone(file("song.mp3"), 3.0, 440.0, "-b:a 320k"));
  }
  static void TearDownTestSuite() { delete dir_; }
  static std::string file(const std::string& name) { return dir_->file(name); }

  // Everything a decode stream gives until its end.
  static std::vector<float> decodeAll(SoundLibrary& lib, Handle h) {
    std::vector<float> pcm;
    std::vector<float> buf(4096 * 2);
    for (;;) {
      std::int64_t n = lib.channelGetData(h, buf.data(), static_cast<std::uint32_t>(buf.size() * 4));
      if (n <= 0) break;
      pcm.insert(pcm.end(), buf.begin(), buf.begin() + n / 4);
    }
    return pcm;
  }
  static std::vector<float> decodeFile(const std::string& path) {
    SoundLibrary lib(OutputConfig::of(OutputKind::Null));
    // Decode streams work without init: this library is never initialised, yet a stream with
    // kStreamDecode is expected to open.
    Handle h = lib.streamCreateFile(path, 0, 0, kStreamDecode);
    EXPECT_NE(h, 0u) << path << " error " << lib.errorGetCode();
    return h ? decodeAll(lib, h) : std::vector<float>{};
  }

  static testsupport::TempDir* dir_;
};
testsupport::TempDir* SoundLibraryTest::dir_ = nullptr;

TEST_F(SoundLibraryTest, DecodesEveryFormatToItsLength) {
  for (const char* ext : {"mp3", "mp2", "flac", "ogg", "wav"}) {
    SCOPED_TRACE(ext);
    SoundLibrary lib(OutputConfig::of(OutputKind::Null));
    Handle h = lib.streamCreateFile(file(std::string("tone1s.") + ext), 0, 0, kStreamDecode);
    ASSERT_NE(h, 0u) << lib.errorGetCode();
    // The length comes from the stream before any decoding; the sample count check then divides by
    // two channels and kSampleRate.
    const double seconds = lib.channelBytes2Seconds(h, lib.channelGetLength(h));
    EXPECT_NEAR(seconds, 1.0, 0.06);
    auto pcm = decodeAll(lib, h);
    EXPECT_NEAR(pcm.size() / 2.0 / kSampleRate, 1.0, 0.06);
    // A 0.5 sine: RMS 0.354 in the middle of the song.
    EXPECT_NEAR(rmsLeft(pcm, 10000, 30000), 0.5 / std::sqrt(2.0), 0.02);
  }
}

TEST_F(SoundLibraryTest, VersionAndFlacPluginHandle) {
  SoundLibrary lib(OutputConfig::of(OutputKind::Null));
  // Only the upper 16 bits of the version are compared.
  EXPECT_EQ(lib.getVersion() >> 16, 0x0204u);
  Handle p = lib.pluginLoad("bassflac.dll");
  EXPECT_NE(p, 0u);
  EXPECT_TRUE(lib.pluginFree(p));
  // A second free of the same plugin handle fails and reports a handle error.
  EXPECT_FALSE(lib.pluginFree(p));
  EXPECT_EQ(lib.errorGetCode(), kErrorHandle);
}

TEST_F(SoundLibraryTest, ErrorCodesOfTheDeviceAndStreamCalls) {
  SoundLibrary lib(OutputConfig::of(OutputKind::Null));
  // Before init, a stream that would play fails with an init error, while getDevice returns -1.
  EXPECT_EQ(lib.streamCreateFile(file("tone1s.wav"), 0, 0, 0), 0u);
  EXPECT_EQ(lib.errorGetCode(), kErrorInit);
  EXPECT_EQ(lib.getDevice(), -1);

  DeviceInfo info;
  // The null output has a single device, number 1, which is enabled and the default; asking for
  // number 2 fails with a device error.
  ASSERT_TRUE(lib.getDeviceInfo(1, &info));
  EXPECT_TRUE(info.enabled);
  EXPECT_TRUE(info.isDefault);
  EXPECT_FALSE(lib.getDeviceInfo(2, &info));
  EXPECT_EQ(lib.errorGetCode(), kErrorDevice);

  // -1 asks for the default device, which comes out as device 1, and a second init of it is
  // refused with an "already" error.
  ASSERT_TRUE(lib.init(-1, 44100, 0, 0));
  EXPECT_EQ(lib.getDevice(), 1);
  EXPECT_FALSE(lib.init(1, 44100, 0, 0));
  EXPECT_EQ(lib.errorGetCode(), kErrorAlready);

  EXPECT_EQ(lib.streamCreateFile(file("missing.mp3"), 0, 0, 0), 0u);
  EXPECT_EQ(lib.errorGetCode(), kErrorFileOpen);
  testsupport::TempDir d;
  d.write("text.mp3", std::string(5000, 'x'));
  EXPECT_EQ(lib.streamCreateFile(d.file("text.mp3"), 0, 0, 0), 0u);
  EXPECT_NE(lib.errorGetCode(), kOk);

  EXPECT_FALSE(lib.channelPlay(12345, false));
  EXPECT_EQ(lib.errorGetCode(), kErrorHandle);

  Handle h = lib.streamCreateFile(file("tone1s.wav"), 0, 0, 0);
  ASSERT_NE(h, 0u);
  EXPECT_FALSE(lib.channelPause(h));
  EXPECT_EQ(lib.errorGetCode(), kErrorNotPlaying);
  // After stop(), starting a channel fails with a start error until start() is called.
  ASSERT_TRUE(lib.stop());
  EXPECT_FALSE(lib.channelPlay(h, false));
  EXPECT_EQ(lib.errorGetCode(), kErrorStart);
  ASSERT_TRUE(lib.start());
  EXPECT_TRUE(lib.channelPlay(h, false));
  EXPECT_TRUE(lib.streamFree(h));
  EXPECT_FALSE(lib.streamFree(h));
  EXPECT_TRUE(lib.free());
  // A second free of the library fails with an init error, because the library is no longer
  // initialised.
  EXPECT_FALSE(lib.free());
  EXPECT_EQ(lib.errorGetCode(), kErrorInit);
}

// Bytes fed like a download: the beginning through the read procedure, the rest pushed later in pieces.
struct Feed {
  std::string bytes;
  size_t given = 0;
  static std::uint64_t length(void* u) { return static_cast<Feed*>(u)->bytes.size(); }
  // Serves at most 1024 bytes per call and stops at 8192 bytes in total. For example, with given
  // 7800 and len 4096, n is min(4096, 1024, 392) = 392; from 8192 on, every read returns 0. length
  // reports the full size even though most of it is pushed later.
  static std::uint32_t read(void* buf, std::uint32_t len, void* u) {
    auto* f = static_cast<Feed*>(u);
    // Only the first 8 KB come this way, 1 KB at a time.
    size_t n = std::min<size_t>({len, 1024, 8192 - std::min<size_t>(f->given, 8192)});
    std::memcpy(buf, f->bytes.data() + f->given, n);
    f->given += n;
    return static_cast<std::uint32_t>(n);
  }
};

TEST_F(SoundLibraryTest, PushedStreamDecodesLikeTheFileAndSeeksInsideReceivedData) {
  const std::vector<float> expected = decodeFile(file("song.mp3"));
  ASSERT_FALSE(expected.empty());
  Feed feed{testsupport::readFile(file("song.mp3"))};
  SoundLibrary lib(OutputConfig::of(OutputKind::Null));
  FileProcs procs;
  procs.length = &Feed::length;
  procs.read = &Feed::read;
  std::thread pusher;
  // The stream is created from whatever the read procedure supplies, and the size check below
  // makes sure part of the file is still left to push.
  Handle h = lib.streamCreateFileUser(FileSystem::BufferPush, kStreamDecode, procs, &feed);
  ASSERT_NE(h, 0u) << lib.errorGetCode();
  ASSERT_LT(feed.given, feed.bytes.size());
  // Pushes the rest in pieces of 20000 bytes, one every 2 ms, starting where the read procedure
  // stopped. The last piece is cut down to the bytes that remain.
  pusher = std::thread([&] {
    for (size_t at = feed.given; at < feed.bytes.size(); at += 20000) {
      std::this_thread::sleep_for(2ms);
      lib.streamPutFileData(h, feed.bytes.data() + at, static_cast<std::uint32_t>(std::min<size_t>(20000, feed.bytes.size() - at)));
    }
  });
  // The full 3 s length is known before all the bytes have arrived, since length gives the total
  // size.
  EXPECT_NEAR(lib.channelBytes2Seconds(h, lib.channelGetLength(h)), 3.0, 0.1);
  auto pcm = decodeAll(lib, h);
  pusher.join();
  // Read forward only while it was created, the stream may see one MP3 frame of encoder padding more or
  // less than the file does; the audio itself is the same, sample for sample.
  ASSERT_NEAR(static_cast<double>(pcm.size()), static_cast<double>(expected.size()), 1152 * 2);
  bool same = false;
  for (std::ptrdiff_t shift : {0, -1152 * 2, 1152 * 2}) {
    const std::ptrdiff_t from = 20000;  // past the first frames, where the decoder settles
    // Compares 88200 floats, which is one second of stereo at 44100 Hz, starting at float 20000,
    // against the file's decode shifted by zero or by one frame either way.
    same = same || std::equal(pcm.begin() + from, pcm.begin() + from + 88200,
                              expected.begin() + from + shift);
  }
  EXPECT_TRUE(same);

  // Everything was kept: going back to 1 s decodes again from the received bytes.
  ASSERT_TRUE(lib.channelSetPosition(h, lib.channelSeconds2Bytes(h, 1.0)));
  EXPECT_EQ(lib.channelGetPosition(h), lib.channelSeconds2Bytes(h, 1.0));
  auto rest = decodeAll(lib, h);
  EXPECT_NEAR(rest.size() / 2.0 / kSampleRate, pcm.size() / 2.0 / kSampleRate - 1.0, 0.05);
}

TEST_F(SoundLibraryTest, SeekLandsOnTheRequestedFrame) {
  const std::vector<float> all = decodeFile(file("tone2s.wav"));
  SoundLibrary lib(OutputConfig::of(OutputKind::Null));
  Handle h = lib.streamCreateFile(file("tone2s.wav"), 0, 0, kStreamDecode);
  ASSERT_NE(h, 0u);
  for (double at : {1.5, 0.25, 0.0}) {
    SCOPED_TRACE(at);
    // For example, 0.25 s is 11025 frames, or 88200 bytes, so the read should start at float 22050
    // of the full decode.
    const std::int64_t bytes = lib.channelSeconds2Bytes(h, at);
    ASSERT_TRUE(lib.channelSetPosition(h, bytes));
    EXPECT_EQ(lib.channelGetPosition(h), bytes);
    std::vector<float> buf(1000 * 2);
    // 8000 bytes are 2000 floats, which is 1000 stereo frames, exactly filling buf.
    ASSERT_EQ(lib.channelGetData(h, buf.data(), 8000), 8000);
    const size_t first = static_cast<size_t>(bytes / 4);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), all.begin() + static_cast<std::ptrdiff_t>(first)));
  }
  // Seeking to 5 s on a 2 s file fails with a position error.
  EXPECT_FALSE(lib.channelSetPosition(h, lib.channelSeconds2Bytes(h, 5.0)));
  EXPECT_EQ(lib.errorGetCode(), kErrorPosition);
}

TEST_F(SoundLibraryTest, ParametricBandChangesTheLevelAtItsCentre) {
  const std::vector<float> dry = decodeFile(file("sine1k.wav"));
  const double dryRms = rmsLeft(dry, 11025, 44100);
  struct Case {
    float center, gain, expectDb;
  } cases[] = {{1000, 10, 10}, {1000, -10, -10}, {1000, 6, 6}, {63, 10, 0}, {16000, -10, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.center << " Hz " << c.gain << " dB");
    SoundLibrary lib(OutputConfig::of(OutputKind::Null));
    Handle h = lib.streamCreateFile(file("sine1k.wav"), 0, 0, kStreamDecode);
    Handle fx = lib.channelSetFX(h, FxType::ParamEq, 0);
    ASSERT_NE(fx, 0u);
    ASSERT_TRUE(lib.fxSetParameters(fx, ParamEq{c.center, 18, c.gain}));
    ParamEq back;
    ASSERT_TRUE(lib.fxGetParameters(fx, &back));
    EXPECT_EQ(back.gain, c.gain);
    auto wet = decodeAll(lib, h);
    // Level changes are measured in dB over the same range as the dry reference.
    EXPECT_NEAR(db(rmsLeft(wet, 11025, 44100) / dryRms), c.expectDb, 0.3);
  }
}

TEST_F(SoundLibraryTest, GainChangedWhileDecodingAppliesFromThatPointOn) {
  SoundLibrary lib(OutputConfig::of(OutputKind::Null));
  Handle h = lib.streamCreateFile(file("sine1k.wav"), 0, 0, kStreamDecode);
  Handle fx = lib.channelSetFX(h, FxType::ParamEq, 0);
  lib.fxSetParameters(fx, ParamEq{1000, 18, 0});
  std::vector<float> first(22050 * 2), second(22050 * 2);
  ASSERT_GT(lib.channelGetData(h, first.data(), 22050 * 8), 0);
  // The new gain is set between two reads of 22050 frames each (22050 × 8 bytes). Only the second
  // half should be 10 dB quieter than the first.
  lib.fxSetParameters(fx, ParamEq{1000, 18, -10});
  ASSERT_GT(lib.channelGetData(h, second.data(), 22050 * 8), 0);
  EXPECT_NEAR(db(rmsLeft(second, 4410, 22050) / rmsLeft(first, 4410, 22050)), -10, 0.3);
}

struct EndCounter {
  std::atomic<int> calls{0};
  std::atomic<bool> onOtherThread{false};
  // The thread that builds the counter is stored at construction, so the callback can tell whether
  // it runs on a different thread.
  std::thread::id caller = std::this_thread::get_id();
  static void proc(Handle, Handle, std::uint32_t, void* user) {
    auto* c = static_cast<EndCounter*>(user);
    c->onOtherThread = std::this_thread::get_id() != c->caller;
    ++c->calls;
  }
};

// The stream frees itself on its own once playback ends, so after the end the handle must be gone.
TEST_F(SoundLibraryTest, NullOutputPlaysInRealTimePausesAndEndsOnce) {
  SoundLibrary lib(OutputConfig::of(OutputKind::Null));
  ASSERT_TRUE(lib.init(-1, 44100, 0, 0));
  Handle h = lib.streamCreateFile(file("tone1s.wav"), 0, 0, kStreamAutoFree);
  ASSERT_NE(h, 0u);
  EndCounter ends;
  ASSERT_NE(lib.channelSetSync(h, SyncType::End, 0, &EndCounter::proc, &ends), 0u);
  ASSERT_TRUE(lib.channelPlay(h, false));
  EXPECT_EQ(lib.channelIsActive(h), ChannelState::Playing);
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(lib.channelPause(h));
  const double paused = lib.channelBytes2Seconds(h, lib.channelGetPosition(h));
  // Real time, not as fast as it decodes: after 0.3 s far less than the whole second has gone.
  EXPECT_GT(paused, 0.0);
  EXPECT_LT(paused, 0.7);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(lib.channelBytes2Seconds(h, lib.channelGetPosition(h)), paused);
  ASSERT_TRUE(lib.channelPlay(h, false));  // resumes, no restart
  std::this_thread::sleep_for(100ms);
  EXPECT_GE(lib.channelBytes2Seconds(h, lib.channelGetPosition(h)), paused);
  for (int i = 0; i < 300 && ends.calls == 0; ++i) std::this_thread::sleep_for(10ms);
  // The extra 100 ms gives any second End callback time to arrive before the count is checked.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(ends.calls, 1);
  EXPECT_TRUE(ends.onOtherThread);
  // The automatic free has run: the handle is gone and its position reads as a failure.
  EXPECT_EQ(lib.channelGetPosition(h), -1);
  EXPECT_LT(lib.channelBytes2Seconds(h, lib.channelGetPosition(h)), 0);
}

TEST_F(SoundLibraryTest, WavOutputHoldsWhatWasPlayedAtTheStreamVolume) {
  testsupport::TempDir out;
  const std::vector<float> expected = decodeFile(file("tone1s.mp3"));
  {
    // The library lives only inside this block, so it is destroyed before out.wav is read.
    SoundLibrary lib(OutputConfig::wav(out.file("out.wav")));
    ASSERT_TRUE(lib.init(-1, 44100, 0, 0));
    Handle h = lib.streamCreateFile(file("tone1s.mp3"), 0, 0, 0);
    ASSERT_NE(h, 0u);
    EndCounter ends;
    lib.channelSetSync(h, SyncType::End, 0, &EndCounter::proc, &ends);
    ASSERT_TRUE(lib.channelSetAttribute(h, Attribute::Volume, 0.5f));
    ASSERT_TRUE(lib.channelPlay(h, false));
    for (int i = 0; i < 500 && ends.calls == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ends.calls, 1);
  }
  auto written = testsupport::readFloatWav(out.file("out.wav"));
  ASSERT_EQ(written.size(), expected.size());
  // The output keeps the decoded sample count and holds every sample at half its level. Every
  // 997th sample is checked.
  for (size_t i = 0; i < written.size(); i += 997) ASSERT_FLOAT_EQ(written[i], expected[i] * 0.5f) << i;
}

// A song skipped the moment it starts: the stream is freed while its decoder hands the mixer its first
// block. Freeing and that hand-over take the device's and the channel's locks; in the wrong order the
// two threads wait on each other for ever (the player froze on a quick skip).
TEST_F(SoundLibraryTest, AStreamFreedAsItsFirstBlockArrivesDoesNotHang) {
  SoundLibrary lib(OutputConfig::of(OutputKind::Null));
  ASSERT_TRUE(lib.init(-1, 44100, 0, 0));
  std::atomic<int> done{0};
  std::atomic<bool> finished{false};
  std::thread skipper([&] {
    // Each pass creates, plays and frees a stream, with a busy wait of (i % 20) × 500 loop steps
    // in between. This varies where the free falls against the decoder's first block.
    for (int i = 0; i < 400; ++i) {
      Handle h = lib.streamCreateFile(file("tone1s.wav"), 0, 0, 0);
      // If a stream cannot be created, the loop stops early and `done` stays below 400, which is
      // checked at the end.
      if (!h) break;
      lib.channelPlay(h, false);
      // Free at slightly different moments around the decoder's first block.
      for (volatile int spin = 0; spin < (i % 20) * 500; ++spin) {
      }
      lib.streamFree(h);
      ++done;
    }
    finished = true;
  });
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (!finished && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(20ms);
  // The main thread waits at most 60 s in 20 ms steps. If the thread never finishes, it is treated
  // as a deadlock.
  if (!finished) {
    // Deadlocked threads cannot be joined: say so and end the process rather than wait for the runner.
    ADD_FAILURE() << "freeing a starting stream hung after " << done << " skips";
    std::fprintf(stderr, "deadlock: freeing a starting stream hung\n");
    std::_Exit(1);
  }
  skipper.join();
  EXPECT_EQ(done, 400) << "a stream could not be created";
}

}  // namespace
