/*
 * Plays one item at a time through the sound library. open() resets the per-song state, and Open()
 * builds one of two streams: a user-file stream fed by the downloader for items that have only a
 * web address, or a file stream for local files. It then attaches the ten-band equaliser. Start()
 * sets the gain, plays, and starts a status thread. Every 150 ms that thread posts the position to
 * the main window, passes the tracker's report decisions to the sinks, and rechecks the output
 * device on every third round. The player is the downloader's event owner: it receives pushed
 * bytes, progress and failure. Stream creation and device changes share deviceMutex_, because the
 * library has only one current device.
 */
#include "audio/engine/local_player.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "settings/global.h"
#include "audio/engine/audio_volume.h"
#include "audio/engine/main_window_link.h"
#include "vexil/log.h"
#include "vexil/thread_name.h"

using namespace soundlib;
using audio::postToMainWindow;

namespace {

// The output rate used for every device initialisation.
constexpr std::uint32_t kFrequency = 44100;

// File procedures of a streamed song: the downloader answers them.
void procClose(void*) {}
// May block until the downloader has an answer or the connection is gone. A failed answer, whose
// length is negative, reports 0.
std::uint64_t procLength(void* user) {
  auto n = static_cast<audio::LocalDownloader*>(user)->contentLength();
  return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}
// Blocks until bytes arrive. A return of 0 means the transfer stopped or nothing more will come.
std::uint32_t procRead(void* buffer, std::uint32_t length, void* user) {
  return static_cast<audio::LocalDownloader*>(user)->read(buffer, length);
}
// Reports success without moving anything.
bool procSeek(std::uint64_t, void*) { return true; }

}  // namespace

LocalPlayer::LocalPlayer() : LocalPlayer(SoundLibrary::instance()) {}

// Every kind of device event posts the same message, with no data.
LocalPlayer::LocalPlayer(SoundLibrary& library) : lib_(library), downloader_(*this) {
  // A sink added, removed or made default stands in for a device whose state changed.
  lib_.setDeviceEventHandler([](DeviceEvent, const std::string&) { postToMainWindow(audio::UM_DEVICE_STATE, 0, 0); });
}

// The device handler is cleared first. Stop() then frees the stream, ends the status thread and
// stops the downloader.
LocalPlayer::~LocalPlayer() {
  lib_.setDeviceEventHandler(nullptr);
  Stop();
}

bool LocalPlayer::InitDevice(platform::WindowHandle mainWindow) {
  std::lock_guard device(deviceMutex_);
  window_ = mainWindow;
  audio::setMainWindow(mainWindow);
  // Both attempts use the default device (-1). A device number of 0 or less leaves device_ as it
  // was.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (lib_.init(-1, kFrequency, 0, mainWindow)) {
      const int d = lib_.getDevice();
      vexil::log("LocalPlayer::InitDevice Init default device %d", d);
      if (d > 0) device_ = d;
      return true;
    }
    vexil::log("LocalPlayer::InitDevice Init device %d, error = %d", -1, lib_.errorGetCode());
  }
  return false;
}

// open() clears both values, so this takes effect on a later Open(). The bytes are the file offset
// for a local stream; the seconds are added to positions and subtracted in seek().
void LocalPlayer::setResumeOffset(std::int64_t bytes, int startOffsetSec) {
  resumeOffset_ = bytes;
  tracker_.startOffsetSec_ = startOffsetSec;
}

int LocalPlayer::open(PlayItem* item, bool load) {
  Stop();
  item_ = item;
  resumeOffset_ = 0;
  tracker_.startOffsetSec_ = 0;
  tracker_.seeked_ = false;
  bufferedPercent_ = 0;
  loadFailed_ = false;
  tracker_.resetSong(static_cast<std::int64_t>(std::time(nullptr)));
  return Open(load);
}

int LocalPlayer::Open(bool load) {
  PlayItem* item = item_;
  // With a resume offset, the tracker keeps the current song's state, so a reopened song continues
  // to count as the same play.
  if (resumeOffset_ == 0) tracker_.resetSong(static_cast<std::int64_t>(std::time(nullptr)));
  SetDevice();
  if (!item) return 0;
  // Only an item with no file path and a web address is streamed. Every other item goes to the
  // file branch.
  if (item->fileURI_.empty() && !item->webURI_.empty()) {
    local_ = false;
    postToMainWindow(audio::UM_PLAY_BUFFERING, 0, 0);
    if (load) {
      bool loaded = false;
      // Each initialize() stops the previous transfer first. hasContent() waits up to five seconds
      // for a length and stops the transfer when none comes.
      for (int round = 1; round <= 3 && !loaded; ++round) {
        const int r = downloader_.initialize(item->webURI_);
        if (r != 0) {
          // The connect failed at once: nothing to wait for in this round.
          vexil::log("LocalPlayer::Open downloader_.initialize = %d", r);
        } else if (downloader_.hasContent()) {
          loaded = true;
          break;
        }
        if (round == 3) std::this_thread::sleep_for(std::chrono::seconds(1));
      }
      // No stream is made here; the downloader has already stopped.
      if (!loaded) return 0;
      FileProcs procs{&procClose, &procLength, &procRead, &procSeek};
      // The stream is made on the library's current device: selected and used under one lock, so
      // the status thread's device check cannot select another one in between.
      std::lock_guard device(deviceMutex_);
      if (device_) lib_.setDevice(device_);
      // The stream pulls its first bytes through procRead while consumerReady_ is still false.
      // During creation, the loader thread pushes nothing, so only read() hands out bytes.
      Handle h = lib_.streamCreateFileUser(FileSystem::BufferPush, kStreamAutoFree, procs, &downloader_);
      if (!h) {
        vexil::log("LocalPlayer::Open BASS_StreamCreateFileUser error W1 = %d", lib_.errorGetCode());
        // A failed first attempt may already have read bytes. Setting the sent count back to 0
        // lets the second attempt start again at byte 0.
        downloader_.resetSentCount();
        h = lib_.streamCreateFileUser(FileSystem::BufferPush, kStreamAutoFree, procs, &downloader_);
        if (!h) {
          vexil::log("LocalPlayer::Open BASS_StreamCreateFileUser error W2 = %d", lib_.errorGetCode());
          downloader_.stop();
          return 0;
        }
      }
      // The stream reads the downloader's block in place: pushed bytes are published, not copied.
      if (!lib_.streamLendBlock(h, audio::LocalDownloader::sharedBlock(),
                                static_cast<std::uint64_t>(downloader_.contentLength())))
        vexil::log("LocalPlayer::Open streamLendBlock error = %d", lib_.errorGetCode());
      // stream_ is set before the consumer is marked ready, because writeAudioData pushes into
      // stream_.
      stream_ = h;
      downloader_.setConsumerReady(true);
      lengthBytes_ = lib_.channelGetLength(h);
      tracker_.totalTime_ = static_cast<int>(lib_.channelBytes2Seconds(h, lengthBytes_));
      if (tracker_.totalTime_ < 1)
        vexil::log("LocalPlayer::Open BASS_StreamCreateFileUser totalTime_ = %d", tracker_.totalTime_.load());
    }
  } else {
    local_ = true;
    std::lock_guard device(deviceMutex_);
    if (device_) lib_.setDevice(device_);
    // The resume offset is tried first. If that fails, the stream is made from the start of the
    // file.
    Handle h = lib_.streamCreateFile(item->fileURI_, static_cast<std::uint64_t>(resumeOffset_), 0, 0);
    if (!h) {
      vexil::log("LocalPlayer::Open BASS_StreamCreateFile error L1 = %d", lib_.errorGetCode());
      h = lib_.streamCreateFile(item->fileURI_, 0, 0, 0);
      if (!h) {
        vexil::log("LocalPlayer::Open BASS_StreamCreateFile error L2 = %d", lib_.errorGetCode());
        return 0;
      }
    }
    stream_ = h;
    // A resumed open keeps the length and total time of the first open. 100,000 thousandths tells
    // the window that everything is buffered.
    if (resumeOffset_ == 0) {
      lengthBytes_ = lib_.channelGetLength(h);
      tracker_.totalTime_ = static_cast<int>(lib_.channelBytes2Seconds(h, lengthBytes_));
      postToMainWindow(audio::UM_PLAY_BUFFERING, 0, 100000);
    }
    // Only local streams get this end sync. A streamed song gets failedEndSync, and only through
    // onLoadFailed.
    lib_.channelSetSync(h, SyncType::End, 0, &LocalPlayer::endSync, this);
  }
  applyEqualiser();
  return 1;
}

void LocalPlayer::applyEqualiser() {
  Global& g = Global::instance();
  // Rewrites eqPreset_ for preset modes before it is read below.
  audio::applyEqPreset(g);
  vexil::log("LocalPlayer::Open EQMode = %d, 63=%d, 125=%d, 1k=%d, 2k=%d", g.eqMode_, g.eqPreset_[0],
             g.eqPreset_[1], g.eqPreset_[4], g.eqPreset_[5]);
  const Handle h = stream_;
  for (int i = 0; i < audio::kBandCount; ++i) {
    // With the equaliser off, every band still gets an effect at step 0 (0 dB), so setBandGain can
    // change it later.
    const int step = g.eqMode_ == audio::EqOff ? 0 : g.eqPreset_[static_cast<size_t>(i)];
    // One parametric band per slot, at its centre frequency with an 18-semitone bandwidth. A
    // failed add stores 0, and setBandGain then skips that band.
    Handle fx = lib_.channelSetFX(h, FxType::ParamEq, 0);
    effects_[static_cast<size_t>(i)] = fx;
    if (fx)
      lib_.fxSetParameters(fx, ParamEq{static_cast<float>(audio::kBandCentres[static_cast<size_t>(i)]),
                                       audio::kBandwidthSemitones, audio::eqStepToDb(step)});
  }
}

void LocalPlayer::setBandGain(int step, int band) {
  if (band < 0 || band >= audio::kBandCount) return;
  const Handle fx = effects_[static_cast<size_t>(band)];
  ParamEq p;
  // The current parameters are read back so that only the gain changes; the centre and bandwidth
  // stay as they were. A band outside 0..9 is ignored.
  if (!fx || !lib_.fxGetParameters(fx, &p)) return;
  p.gain = audio::eqStepToDb(step);
  lib_.fxSetParameters(fx, p);
}

// Plays the stream; when the output is stopped (error 9) it is started and the play is tried again.
bool LocalPlayer::playWithRetry(const char* op) {
  const Handle h = stream_;
  if (lib_.channelPlay(h, false)) {
    vexil::log("LocalPlayer::%s ChannelPlay success chan=%d", op, static_cast<int>(h));
    return true;
  }
  const int error = lib_.errorGetCode();
  vexil::log("LocalPlayer::%s ChannelPlay error = %d", op, error);
  // Only the "output not started" error leads to starting the output and one more play. Any other
  // error fails at once.
  if (error != kErrorStart) return false;
  if (lib_.start())
    vexil::log("LocalPlayer::%s BASS_Start success chan=%d", op, static_cast<int>(h));
  else
    vexil::log("LocalPlayer::%s BASS_Start error = %d", op, lib_.errorGetCode());
  if (lib_.channelPlay(h, false)) {
    vexil::log("LocalPlayer::%s ChannelPlay success chan=%d", op, static_cast<int>(h));
    return true;
  }
  vexil::log("LocalPlayer::%s ChannelPlay error = %d", op, lib_.errorGetCode());
  return false;
}

// The status thread is started even when the play failed. It exits on its own if there is no
// stream or the song has ended.
int LocalPlayer::Start() {
  if (!stream_) return 0;
  paused_ = false;
  ended_ = false;
  // The gain is in place before the stream can render its first sample: set after the play, the first
  // blocks would go out at full volume (audible on a busy machine, and through any mute).
  SetVolume(audio::AudioVolume::instance().startVolume());
  const bool ok = playWithRetry("Start");
  startStatusThread();
  statusFlag_ = 1;
  return ok ? 1 : 0;
}

// The device is rechecked before resuming, so a changed default output is used. Unlike Start(),
// this leaves the gain and the status thread as they are.
int LocalPlayer::Play() {
  SetDevice();
  bool ok = false;
  if (stream_) {
    const Handle h = stream_;
    if (lib_.channelPlay(h, false)) {
      vexil::log("LocalPlayer::Play ChannelPlay success");
      ok = true;
    } else {
      const int error = lib_.errorGetCode();
      vexil::log("LocalPlayer::Play ChannelPlay error = %d", error);
      if (error == kErrorStart) {
        if (lib_.start())
          vexil::log("LocalPlayer::Play BASS_Start success chan=%d", static_cast<int>(h));
        else
          vexil::log("LocalPlayer::Play BASS_Start error = %d", lib_.errorGetCode());
        ok = lib_.channelPlay(h, false);
        if (ok)
          vexil::log("LocalPlayer::Play ChannelPlay success chan=%d", static_cast<int>(h));
        else
          vexil::log("LocalPlayer::Play ChannelPlay error = %d", lib_.errorGetCode());
      }
    }
  }
  paused_ = false;
  ended_ = false;
  return ok ? 1 : 0;
}

void LocalPlayer::pause() {
  lib_.channelPause(stream_);
  // The status thread keeps running but skips its rounds while paused_ is set.
  paused_ = true;
}

int LocalPlayer::Stop() {
  paused_ = false;
  ended_ = true;
  const Handle h = stream_;
  if (h) {
    // The stream is freed before the status thread is joined. That thread then sees either its
    // interrupt or ended_.
    lib_.streamFree(h);
    stopStatusThread();
  }
  // Runs even without a stream, so a transfer that is still loading is stopped too.
  downloader_.stop();
  vexil::log("LocalPlayer::Stop chan=%d", static_cast<int>(h));
  stream_ = 0;
  return 0;
}

void LocalPlayer::seek(int seconds) {
  const Handle h = stream_;
  // Seconds are song time, and the stream begins at startOffsetSec_. With an offset of 30,
  // seek(90) moves to 60 s of stream bytes. A target before the offset does not move the stream,
  // but it still clears ended_ and marks a seek.
  if (h && seconds >= tracker_.startOffsetSec_)
    lib_.channelSetPosition(h, lib_.channelSeconds2Bytes(h, seconds - tracker_.startOffsetSec_));
  ended_ = false;
  tracker_.seeked_ = true;
}

// Items are compared by pointer.
bool LocalPlayer::isPlaying(const PlayItem* item) const { return stream_ && !ended_ && item == item_; }

void LocalPlayer::SetVolume(int percent) {
  const Handle h = stream_;
  if (!h) return;
  // Percent becomes the library's 0..1 gain: 50 gives 0.5.
  const float v = static_cast<float>(percent) / 100.0f;
  if (!lib_.channelSetAttribute(h, Attribute::Volume, v))
    vexil::log("LocalPlayer::SetVolume ChannelSetAttribute volume %f, error = %d", v, lib_.errorGetCode());
}

void LocalPlayer::onProgress(int thousandths) {
  // Whole percent: 45,678 thousandths gives 45. Messages are posted only while a stream exists.
  bufferedPercent_ = thousandths / 1000;
  if (stream_) postToMainWindow(audio::UM_PLAY_BUFFERING, 0, thousandths);
}

int LocalPlayer::writeAudioData(const std::uint8_t* data, std::size_t length) {
  // Called by the downloader's loader thread. The result is the number of bytes taken or a
  // negative error, and the downloader counts only positive results.
  const std::int64_t n = lib_.streamPutFileData(stream_, data, static_cast<std::uint32_t>(length));
  return static_cast<int>(n);
}

void LocalPlayer::onLoadFailed() {
  const Handle h = stream_;
  // Also called when a connection never came up: nothing plays then, and the open reports it.
  if (!h || !downloader_.failed() || loadFailed_.exchange(true)) return;
  vexil::log("LocalPlayer::onLoadFailed chan=%d", static_cast<int>(h));
  lib_.channelSetSync(h, SyncType::End, 0, &LocalPlayer::failedEndSync, this);
  // Marks the end of the data, so the stream plays what it holds and then fires failedEndSync.
  lib_.streamPutFileData(h, nullptr, kFileDataEnd);
}

// A streamed song whose data ended early stops where its data stops; the window hears the end as for
// any song, so the queue moves on.
void LocalPlayer::failedEndSync(Handle, Handle, std::uint32_t, void* user) {
  auto* self = static_cast<LocalPlayer*>(user);
  const int total = self->tracker_.totalTime_;
  self->ended_ = true;
  // Posting the total as both position and length makes the window treat the song as finished.
  postToMainWindow(audio::UM_PLAY_POSITION, static_cast<platform::WPARAM>(total), total);
}

void LocalPlayer::endSync(Handle, Handle channel, std::uint32_t, void* user) {
  auto* self = static_cast<LocalPlayer*>(user);
  SoundLibrary& lib = self->lib_;
  // The offset is added so the logged position is song time; only the log uses it.
  const int lastPosSec =
      static_cast<int>(lib.channelBytes2Seconds(channel, lib.channelGetPosition(channel))) +
      self->tracker_.startOffsetSec_;
  const int total = self->tracker_.totalTime_;
  vexil::log("LocalPlayer::MySyncProc complete lastPosSec = %d, totalTime=%d", lastPosSec, total);
  self->ended_ = true;
  postToMainWindow(audio::UM_PLAY_POSITION, static_cast<platform::WPARAM>(total), total);
}

void LocalPlayer::SetDevice() {
  // Runs on the main thread and on the status thread; its select / free / select steps share the
  // library's one current device, so the whole sequence is one step for the other thread.
  std::lock_guard device(deviceMutex_);
  std::string text = "LocalPlayer::SetDevice Device List====\n";
  int candidate = 0;
  DeviceInfo info;
  // Devices are walked from 1. The first enabled default wins and ends the walk; otherwise the
  // last enabled device is kept. With devices 1 and 3 enabled and 3 the default, the result is 3.
  for (int n = 1; lib_.getDeviceInfo(n, &info); ++n) {
    char line[512];
    std::snprintf(line, sizeof line, "# device = %d, %s\n", n, info.name.c_str());
    text += line;
    if (!info.enabled) continue;
    if (info.isDefault) {
      candidate = n;
      std::snprintf(line, sizeof line, "# device = %d seleted default\n", n);
      text += line;
      break;
    }
    candidate = n;
    std::snprintf(line, sizeof line, "# device = %d selected\n", n);
    text += line;
  }
  text += "# ====";
  const int inUse = device_;
  // The status thread is only told to stop, not joined, because it may be the caller.
  if (candidate == 0) {
    // No output at all: the song stops and the main window is asked to reset.
    paused_ = false;
    ended_ = true;
    if (stream_) {
      lib_.streamFree(stream_);
      vexil::log("LocalPlayer::SetDevice StreamFree device 0 free");
      statusInterrupt_ = true;
      statusCv_.notify_all();
      postToMainWindow(audio::UM_PLAY_STOP, 0, 0);
    }
    downloader_.stop();
    if (inUse) {
      lib_.setDevice(inUse);
      lib_.free();
      vexil::log("LocalPlayer::SetDevice Free device %d free2", inUse);
    }
    device_ = 0;
    return;
  }
  // Nothing changes when the chosen device is already in use, so the list is logged only on a
  // switch.
  if (candidate == inUse) return;
  vexil::log("%s", text.c_str());
  int fresh = 0;
  if (lib_.init(candidate, kFrequency, 0, window_)) {
    vexil::log("LocalPlayer::SetDevice Init device %d initialized", candidate);
    fresh = candidate;
  } else {
    const int error = lib_.errorGetCode();
    // A device that is already initialised is usable as it is.
    if (error == kErrorAlready) {
      fresh = candidate;
    } else {
      vexil::log("LocalPlayer::SetDevice Init device %d, error = %d", candidate, error);
      // An error of -1 falls back to initialising the default device and taking whatever number
      // the library reports.
      if (error == -1) {
        vexil::log("LocalPlayer::SetDevice Init default device = -1");
        if (lib_.init(-1, kFrequency, 0, window_)) {
          fresh = lib_.getDevice();
          vexil::log("LocalPlayer::SetDevice Init default device %d", fresh);
        }
      }
    }
  }
  if (!fresh) return;
  lib_.setDevice(fresh);
  if (const Handle h = stream_) {
    if (lib_.channelSetDevice(h, fresh))
      vexil::log("LocalPlayer::SetDevice ChannelSetDevice device %d success", fresh);
    else
      vexil::log("LocalPlayer::SetDevice ChannelSetDevice device %d, error = %d", fresh, lib_.errorGetCode());
    // A playing stream is restarted on the new device; a paused or ended one stays as it is.
    if (!paused_ && !ended_) {
      if (lib_.channelPlay(h, false))
        vexil::log("LocalPlayer::SetDevice ChannelPlay device %d success", fresh);
      else
        vexil::log("LocalPlayer::SetDevice ChannelPlay device %d, error = %d", fresh, lib_.errorGetCode());
    }
  }
  if (inUse) {
    // free() acts on the current device, so the old one is selected first. The new one is then
    // selected again, so later streams are made on it.
    lib_.setDevice(inUse);
    lib_.free();
    vexil::log("LocalPlayer::SetDevice Free device %d free", inUse);
  }
  lib_.setDevice(fresh);
  device_ = fresh;
}

void LocalPlayer::startStatusThread() {
  // Any previous status thread is ended first, so at most one runs per player.
  stopStatusThread();
  statusInterrupt_ = false;
  statusThread_ = std::thread([this] {
    vexil::setThreadName("zm-play-status");
    checkPlayStatus();
  });
}

void LocalPlayer::stopStatusThread() {
  {
    std::lock_guard lock(statusMutex_);
    statusInterrupt_ = true;
  }
  statusCv_.notify_all();
  // A thread cannot join itself. When the status thread stops itself, it only gets the interrupt
  // and returns by itself.
  if (statusThread_.joinable() && statusThread_.get_id() != std::this_thread::get_id()) statusThread_.join();
}

void LocalPlayer::checkPlayStatus() {
  // Shared by every player's status thread, so "every third round" counts rounds from all of them.
  static std::atomic<unsigned> roundCounter{0};  // process-wide, as the device check counts all rounds
  for (;;) {
    {
      std::unique_lock lock(statusMutex_);
      // The wait returns true only when interrupted. Otherwise the round runs after 150 ms.
      if (statusCv_.wait_for(lock, std::chrono::milliseconds(150), [this] { return statusInterrupt_.load(); }))
        return;
    }
    const Handle h = stream_;
    // No stream, or the song ended: the thread ends, and the next Start() makes a new one.
    if (!h || ended_) return;
    if (paused_) continue;
    const double seconds = lib_.channelBytes2Seconds(h, lib_.channelGetPosition(h));
    PlayItem* item = item_;
    const audio::RoundResult r =
        tracker_.round(item, local_, seconds, ended_, std::chrono::steady_clock::now(), debug_);
    postToMainWindow(audio::UM_PLAY_POSITION, static_cast<platform::WPARAM>(r.position), r.length);
    // About every 450 ms for a single player.
    if (++roundCounter % 3 == 0) SetDevice();
    if (!item || !(r.queueStreamCount || r.queuePlayLog || r.queueFullPlay)) continue;
    // Without a member callback, the reports get an empty number.
    const std::string uno = memberNumber_ ? memberNumber_() : std::string();
    if (r.queueStreamCount && reportSink_)
      reportSink_->queueStreamCount(audio::kReportSourceMusic, uno, item->mediaId_, item->albumId_,
                                    item->artistId_, "");
    if (r.queuePlayLog) {
      if (reportSink_) reportSink_->queuePlayLog(audio::kReportSourceMusic, uno, item->logParam_);
      if (addPlayCount_) addPlayCount_();
    }
    // A song whose transfer was given up never counts as a full play.
    if (r.queueFullPlay && reportSink_ && !loadFailed_) reportSink_->queueFullPlay(audio::kReportSourceMusic, uno, item->mediaId_);
  }
}
