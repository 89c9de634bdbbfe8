// The audio engine on the real sound library: local files on the null and WAV outputs, devices on a
// private PulseAudio daemon.
#include "audio/engine/local_player.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <thread>

#include "settings/global.h"
#include "audio/audio_files.h"
#include "audio/engine/audio_volume.h"
#include "engine/message_recorder.h"
#include "support/pulse_fixture.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;
using soundlib::OutputConfig;
using soundlib::OutputKind;
using soundlib::SoundLibrary;

namespace {

class LocalPlayerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    ASSERT_TRUE(testsupport::makeTone(dir_->file("song.mp3"), 3.0, 440.0, "-b:a 192k"));
    ASSERT_TRUE(testsupport::makeTone(dir_->file("long.ogg"), 6.0));
    ASSERT_TRUE(testsupport::makeTone(dir_->file("sine1k.wav"), 1.0, 1000.0, "", 0.1));
    ASSERT_TRUE(testsupport::makeTone(dir_->file("loud.wav"), 1.0, 440.0, "", 0.8));
  }
  static void TearDownTestSuite() { delete dir_; }
  static PlayItem localItem(const std::string& name, int duration) {
    PlayItem item;
    item.fileURI_ = dir_->file(name);
    item.duration_ = duration;
    return item;
  }
  static double seconds(SoundLibrary& lib, LocalPlayer& p) {
    return lib.channelBytes2Seconds(p.stream(), lib.channelGetPosition(p.stream()));
  }
  void SetUp() override {
    Global::instance().eqMode_ = 0;
    audio::AudioVolume::instance().setVolume(100, audio::AudioVolume::Origin::Settings);
    audio::AudioVolume::instance().setMute(false, audio::AudioVolume::Origin::Settings);
  }
  static testsupport::TempDir* dir_;
};
testsupport::TempDir* LocalPlayerTest::dir_ = nullptr;

TEST_F(LocalPlayerTest, LocalSongPlaysToItsEndWithPositionReportsAndNoPlayReports) {
  testsupport::MessageRecorder window;
  testsupport::ReportRecorder reports;
  SoundLibrary lib(OutputConfig::of(OutputKind::Null));
  LocalPlayer player(lib);
  player.setReportSink(&reports);
  ASSERT_TRUE(player.InitDevice(window.hwnd()));
  EXPECT_EQ(player.device(), 1);
  PlayItem item = localItem("song.mp3", 3);
  ASSERT_EQ(player.open(&item, true), 1);
  EXPECT_TRUE(player.local());
  EXPECT_EQ(player.totalTime(), 3);
  ASSERT_EQ(player.Start(), 1);
  EXPECT_TRUE(player.isPlaying(&item));
  auto ended = [&] {
    for (const auto& m : window.of(audio::UM_PLAY_POSITION))
      if (m.wParam == 3 && m.lParam == 3) return true;
    return false;
  };
  ASSERT_TRUE(window.waitFor(ended, 8s));
  auto buffering = window.of(audio::UM_PLAY_BUFFERING);
  ASSERT_FALSE(buffering.empty());
  EXPECT_EQ(buffering.front().lParam, 100000);
  // About one position report every 150 ms over three seconds of playing.
  auto positions = window.of(audio::UM_PLAY_POSITION);
  EXPECT_GE(positions.size(), 10u);
  EXPECT_LE(positions.size(), 30u);
  EXPECT_TRUE(player.ended());
  EXPECT_TRUE(reports.all().empty());
  player.Stop();
  EXPECT_EQ(player.stream(), 0u);
}

TEST_F(LocalPlayerTest, PauseThenPlayContinuesWhereItWas) {
  testsupport::MessageRecorder window;
  SoundLibrary lib(OutputConfig::of(OutputKind::Null));
  LocalPlayer player(lib);
  ASSERT_TRUE(player.InitDevice(window.hwnd()));
  PlayItem item = localItem("long.ogg", 6);
  ASSERT_EQ(player.open(&item, true), 1);
  ASSERT_EQ(player.Start(), 1);
  std::this_thread::sleep_for(600ms);
  player.pause();
  EXPECT_TRUE(player.paused());
  const double at = seconds(lib, player);
  EXPECT_GT(at, 0.2);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(seconds(lib, player), at);
  ASSERT_EQ(player.Play(), 1);
  EXPECT_FALSE(player.paused());
  std::this_thread::sleep_for(300ms);
  const double later = seconds(lib, player);
  EXPECT_GT(later, at);
  EXPECT_LT(later, at + 1.0);  // continued, not restarted and not skipped ahead
}

TEST_F(LocalPlayerTest, SeekBeforeTheStartOffsetOnlyClearsEnded) {
  testsupport::MessageRecorder window;
  SoundLibrary lib(OutputConfig::of(OutputKind::Null));
  LocalPlayer player(lib);
  ASSERT_TRUE(player.InitDevice(window.hwnd()));
  PlayItem item = localItem("long.ogg", 6);
  ASSERT_EQ(player.open(&item, true), 1);
  player.setResumeOffset(0, 2);  // the library's start is the song's second 2
  player.seek(1);
  EXPECT_FALSE(player.ended());
  EXPECT_TRUE(player.tracker().seeked_);
  EXPECT_EQ(seconds(lib, player), 0.0);
  player.seek(5);
  EXPECT_DOUBLE_EQ(seconds(lib, player), 3.0);
}

TEST_F(LocalPlayerTest, StartRestartsAStoppedOutput) {
  testsupport::MessageRecorder window;
  SoundLibrary lib(OutputConfig::of(OutputKind::Null));
  LocalPlayer player(lib);
  ASSERT_TRUE(player.InitDevice(window.hwnd()));
  ASSERT_TRUE(lib.stop());
  PlayItem item = localItem("song.mp3", 3);
  ASSERT_EQ(player.open(&item, true), 1);
  ASSERT_EQ(player.Start(), 1);  // the first play fails with 9, the output is started, the second plays
  EXPECT_EQ(lib.channelIsActive(player.stream()), soundlib::ChannelState::Playing);
}

// |H(e^jw)| of the peaking band as the equaliser defines it (centre, bandwidth in octaves, gain).
double bandResponseDb(double f, double centre, double gainDb) {
  const double fs = 44100, A = std::pow(10.0, gainDb / 40), w0 = 2 * M_PI * centre / fs;
  const double alpha = std::sin(w0) * std::sinh(std::log(2.0) / 2 * 1.5 * w0 / std::sin(w0));
  const std::complex<double> z = std::polar(1.0, -2 * M_PI * f / fs);
  auto num = (1 + alpha * A) - 2 * std::cos(w0) * z + (1 - alpha * A) * z * z;
  auto den = (1 + alpha / A) - 2 * std::cos(w0) * z + (1 - alpha / A) * z * z;
  return 20 * std::log10(std::abs(num / den));
}

// Plays the 1 kHz sine through the engine into a WAV file with the settings' equaliser; its level.
double levelThroughEngine(const std::string& wavPath, const std::string& source) {
  {
    testsupport::MessageRecorder window;
    SoundLibrary lib(OutputConfig::wav(wavPath));
    LocalPlayer player(lib);
    EXPECT_TRUE(player.InitDevice(window.hwnd()));
    PlayItem item;
    item.fileURI_ = source;
    EXPECT_EQ(player.open(&item, true), 1);
    EXPECT_EQ(player.Start(), 1);
    EXPECT_TRUE(window.waitFor([&] { return player.ended(); }, 10s));
  }
  auto pcm = testsupport::readFloatWav(wavPath);
  return testsupport::rmsLeft(pcm, 11025, 40000);
}

TEST_F(LocalPlayerTest, EqualiserPresetsChangeTheLevelOfASineByTheirResponse) {
  testsupport::TempDir out;
  Global& g = Global::instance();
  const std::string sine = dir_->file("sine1k.wav");
  g.eqMode_ = 0;
  const double flat = levelThroughEngine(out.file("off.wav"), sine);
  ASSERT_GT(flat, 0.05);
  for (int mode : {9, 12}) {
    SCOPED_TRACE(audio::eqPresets()[static_cast<size_t>(mode)].name);
    g.eqMode_ = mode;
    double expected = 0;
    for (int b = 0; b < audio::kBandCount; ++b)
      expected += bandResponseDb(1000, audio::kBandCentres[static_cast<size_t>(b)],
                                 audio::eqStepToDb(audio::eqPresets()[static_cast<size_t>(mode)].gains[static_cast<size_t>(b)]));
    const double level = levelThroughEngine(out.file("mode.wav"), sine);
    EXPECT_NEAR(testsupport::db(level / flat), expected, 0.25);
    EXPECT_GT(std::fabs(expected), 0.5);  // the presets do change a 1 kHz tone
  }
  // The member's own curve: a step of 12 on the 1 kHz band gives 10 dB, and 15 no more than that.
  for (int step : {12, 15}) {
    g.eqMode_ = 1;
    g.eqPreset_ = {};
    g.eqPreset_[4] = step;
    const double level = levelThroughEngine(out.file("user.wav"), sine);
    EXPECT_NEAR(testsupport::db(level / flat), 10.0, 0.25) << step;
  }
  g.eqMode_ = 0;
  g.eqPreset_ = {};
}

TEST_F(LocalPlayerTest, DefaultSinkRemovedWhilePlayingMovesTheSongToTheNewDefault) {
  testsupport::PulseDaemon pulse({"first", "second"});
  ASSERT_TRUE(pulse.ready());
  testsupport::MessageRecorder window;
  SoundLibrary lib(OutputConfig::pulse(pulse.server()));
  LocalPlayer player(lib);
  ASSERT_TRUE(player.InitDevice(window.hwnd()));
  ASSERT_EQ(player.device(), 1);
  PlayItem item = localItem("long.ogg", 6);
  ASSERT_EQ(player.open(&item, true), 1);
  ASSERT_EQ(player.Start(), 1);
  ASSERT_TRUE(window.waitFor([&] { return seconds(lib, player) > 0.3; }, 5s));
  ASSERT_TRUE(pulse.removeSink("first"));
  // Picked up by the device check of the status rounds (every ~450 ms), plus the server's notice.
  ASSERT_TRUE(window.waitFor([&] { return player.device() == 2; }, 3s));
  EXPECT_EQ(lib.channelGetDevice(player.stream()), 2);
  const double at = seconds(lib, player);
  ASSERT_TRUE(window.waitFor([&] { return seconds(lib, player) > at + 0.3; }, 3s));
  EXPECT_FALSE(window.has(audio::UM_PLAY_STOP));
}

TEST_F(LocalPlayerTest, EverySinkGoneStopsTheSongAndLeavesNoDevice) {
  testsupport::PulseDaemon pulse({"only"});
  ASSERT_TRUE(pulse.ready());
  testsupport::MessageRecorder window;
  SoundLibrary lib(OutputConfig::pulse(pulse.server()));
  LocalPlayer player(lib);
  audio::AudioVolume volume(&player);
  ASSERT_TRUE(player.InitDevice(window.hwnd()));
  PlayItem item = localItem("long.ogg", 6);
  ASSERT_EQ(player.open(&item, true), 1);
  ASSERT_EQ(player.Start(), 1);
  ASSERT_TRUE(window.waitFor([&] { return seconds(lib, player) > 0.2; }, 5s));
  ASSERT_TRUE(pulse.removeSink("only"));
  ASSERT_TRUE(window.waitFor([&] { return window.has(audio::UM_PLAY_STOP); }, 3s));
  EXPECT_TRUE(window.waitFor([&] { return player.device() == 0; }, 1s));
  EXPECT_TRUE(player.ended());
  EXPECT_FALSE(volume.outputDevicePresent());
  // A sink that comes back is found by the next check.
  ASSERT_TRUE(pulse.addSink("back"));
  EXPECT_TRUE(window.waitFor([&] { return volume.outputDevicePresent(); }, 3s));
}

// Records what reaches a sink of a private daemon: parec on the sink's monitor, 32-bit float stereo.
class MonitorRecording {
public:
  MonitorRecording(const testsupport::PulseDaemon& pulse, const std::string& sink, const std::string& path)
      : path_(path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {"parec", "--server=" + pulse.server(), "--device=" + sink + ".monitor",
                                     "--format=float32le", "--rate=44100", "--channels=2", "--raw",
                                     "--latency-msec=20"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "parec", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~MonitorRecording() { stop(); }
  // The monitor delivers silence while nothing plays: bytes in the file mean the recording runs.
  bool waitRunning() {
    for (int i = 0; i < 300 && pid_ > 0; ++i) {
      std::error_code ec;
      if (std::filesystem::file_size(path_, ec) > 4096) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  std::vector<float> stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    std::string bytes = testsupport::readFile(path_);
    std::vector<float> pcm(bytes.size() / 4);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 4);
    return pcm;
  }

private:
  std::string path_;
  pid_t pid_ = -1;
};

float peak(const std::vector<float>& pcm) {
  float p = 0;
  for (float x : pcm) p = std::max(p, std::fabs(x));
  return p;
}

// The gain is in place before the stream renders its first sample: nothing of the song is ever heard
// louder than the set volume, and nothing at all while muted.
TEST_F(LocalPlayerTest, FirstSamplesAlreadyPlayAtTheSetVolumeAndMute) {
  struct Case {
    int volume;
    bool mute;
  };
  for (const Case c : {Case{25, false}, Case{100, true}}) {
    SCOPED_TRACE(c.mute ? "muted" : "volume 25");
    testsupport::PulseDaemon pulse({"first"});
    ASSERT_TRUE(pulse.ready());
    testsupport::TempDir rec;
    MonitorRecording recording(pulse, "first", rec.file("monitor.raw"));
    ASSERT_TRUE(recording.waitRunning());
    testsupport::MessageRecorder window;
    SoundLibrary lib(OutputConfig::pulse(pulse.server()));
    LocalPlayer player(lib);
    audio::AudioVolume volume(&player);
    ASSERT_TRUE(player.InitDevice(window.hwnd()));
    volume.setVolume(c.volume, audio::AudioVolume::Origin::Settings);
    volume.setMute(c.mute, audio::AudioVolume::Origin::Settings);
    // The engine takes a new stream's gain from the process-wide volume.
    audio::AudioVolume::instance().setVolume(c.volume, audio::AudioVolume::Origin::Settings);
    audio::AudioVolume::instance().setMute(c.mute, audio::AudioVolume::Origin::Settings);
    PlayItem item = localItem("loud.wav", 1);
    ASSERT_EQ(player.open(&item, true), 1);
    ASSERT_EQ(player.Start(), 1);
    ASSERT_TRUE(window.waitFor([&] { return seconds(lib, player) > 0.4; }, 5s));
    std::this_thread::sleep_for(300ms);  // what was written has been rendered
    const float whilePlaying = peak(recording.stop());
    player.Stop();
    if (c.mute)
      EXPECT_LT(whilePlaying, 0.001f);
    else
      EXPECT_NEAR(whilePlaying, 0.8f * 0.25f, 0.02f);
  }
}

// Files that open but hold no audio end as failed songs: the open fails (the window shows its
// receive-failure message), nothing starts, no report is queued.
TEST_F(LocalPlayerTest, AFileThatDecodesToNothingFailsToOpen) {
  auto wavHeader = [](std::uint32_t dataBytes) {
    std::string h = "RIFF";
    auto le32 = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) h += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto le16 = [&](std::uint16_t v) {
      h += static_cast<char>(v & 0xFF);
      h += static_cast<char>(v >> 8);
    };
    le32(36 + dataBytes);
    h += "WAVEfmt ";
    le32(16);
    le16(1);
    le16(2);
    le32(44100);
    le32(44100 * 4);
    le16(4);
    le16(16);
    h += "data";
    le32(dataBytes);
    return h;
  };
  const std::string id3Only = std::string("ID3\x03\x00\x00\x00\x00\x00\x0A", 10) + std::string(10, '\0');
  struct Case {
    const char* name;
    std::string bytes;
  };
  testsupport::TempDir dir;
  for (const Case& c : {Case{"empty-data.wav", wavHeader(0)}, Case{"header-only.wav", wavHeader(176400)},
                        Case{"tag-only.mp3", id3Only}, Case{"nothing.mp3", ""}}) {
    SCOPED_TRACE(c.name);
    dir.write(c.name, c.bytes);
    testsupport::MessageRecorder window;
    testsupport::ReportRecorder reports;
    SoundLibrary lib(OutputConfig::of(OutputKind::Null));
    LocalPlayer player(lib);
    player.setReportSink(&reports);
    ASSERT_TRUE(player.InitDevice(window.hwnd()));
    PlayItem item;
    item.fileURI_ = dir.file(c.name);
    item.fullPlay_ = true;
    EXPECT_EQ(player.open(&item, true), 0);
    EXPECT_EQ(player.stream(), 0u);
    EXPECT_EQ(player.Start(), 0);
    window.waitFor([] { return false; }, 200ms);
    EXPECT_FALSE(window.has(audio::UM_PLAY_POSITION));
    std::lock_guard l(reports.mutex);
    EXPECT_TRUE(reports.reports.empty());
  }
}

// Half a second is queued at the sound server; pause and volume act on it too, instead of after it
// has played out: shortly after either, what reaches the sink has changed.
TEST_F(LocalPlayerTest, PauseAndVolumeActOnWhatIsAlreadyQueued) {
  struct Case {
    const char* name;
    float expectedPeak;
  };
  for (const Case c : {Case{"volume", 0.5f * 0.1f}, Case{"pause", 0.0f}}) {
    SCOPED_TRACE(c.name);
    testsupport::PulseDaemon pulse({"first"});
    ASSERT_TRUE(pulse.ready());
    testsupport::TempDir rec;
    MonitorRecording recording(pulse, "first", rec.file("monitor.raw"));
    ASSERT_TRUE(recording.waitRunning());
    testsupport::MessageRecorder window;
    SoundLibrary lib(OutputConfig::pulse(pulse.server()));
    LocalPlayer player(lib);
    ASSERT_TRUE(player.InitDevice(window.hwnd()));
    audio::AudioVolume::instance().setVolume(100, audio::AudioVolume::Origin::Settings);
    PlayItem item = localItem("long.ogg", 6);
    ASSERT_EQ(player.open(&item, true), 1);
    ASSERT_EQ(player.Start(), 1);
    ASSERT_TRUE(window.waitFor([&] { return seconds(lib, player) > 0.8; }, 5s));
    if (std::string(c.name) == "volume")
      player.SetVolume(10);
    else
      player.pause();
    std::this_thread::sleep_for(250ms);
    const std::vector<float> pcm = recording.stop();
    player.Stop();
    // The last 80 ms recorded, well inside the half second that was queued when the change came.
    ASSERT_GT(pcm.size(), 44100u);
    const std::vector<float> tail(pcm.end() - 2 * 3528, pcm.end());
    EXPECT_NEAR(peak(tail), c.expectedPeak, 0.02f);
  }
}

// Every thread the engine starts carries a name of its own, so a profile shows who wakes.
TEST_F(LocalPlayerTest, EveryEngineThreadHasAName) {
  testsupport::PulseDaemon pulse({"first"});
  ASSERT_TRUE(pulse.ready());
  testsupport::MessageRecorder window;
  SoundLibrary lib(OutputConfig::pulse(pulse.server()));
  LocalPlayer player(lib);
  ASSERT_TRUE(player.InitDevice(window.hwnd()));
  PlayItem item = localItem("long.ogg", 6);
  ASSERT_EQ(player.open(&item, true), 1);
  ASSERT_EQ(player.Start(), 1);
  ASSERT_TRUE(window.waitFor([&] { return seconds(lib, player) > 0.2; }, 5s));
  auto comm = [](const std::string& dir) {
    std::string name = testsupport::readFile(dir + "/comm");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  };
  const std::string self = comm("/proc/self");
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == std::to_string(::getpid())) continue;  // the test's own thread
    names.push_back(comm(task.path()));
  }
  player.Stop();
  EXPECT_GE(names.size(), 4u);
  for (const auto& n : names) EXPECT_NE(n, self) << "a thread without a name of its own";
}

}  // namespace
