/*
 * Implements the library's public operations on top of a device table, per-device output mixers,
 * channels and a sync thread, all guarded by one recursive mutex. The constructor fills the device
 * table from the chosen back end, and PulseAudio sink changes later merge into it through
 * onSinksChanged. init() wraps a back-end output in an OutputDevice that calls channelFinished
 * from its mixer thread. That call hands end callbacks and auto-free to the sync thread. Streams
 * are opened as a byte source plus a decoder, become a Channel, and are registered in channels_
 * (and attached to the current device unless decode-only). Handles for streams, effects, syncs and
 * plug-ins all come from the one nextHandle_ counter.
 */
#include "audio/soundlib/sound_library.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "audio/soundlib/byte_source.h"
#include "audio/soundlib/channel.h"
#include "audio/soundlib/decoder.h"
#include "audio/soundlib/device_table.h"
#include "audio/soundlib/output_device.h"
#include "audio/soundlib/pulse_monitor.h"
#include "vexil/log.h"

namespace soundlib {
namespace {

// The configuration lives in a function-local static so it exists before instance() first reads
// it, whatever the static initialisation order.
std::optional<OutputConfig>& pendingConfig() {
  static std::optional<OutputConfig> config;
  return config;
}

// Plug-in names whose formats are built in.
bool knownPlugin(const std::string& file) {
  // Lower-cases the name byte by byte, so the match ignores case: "libFLAC.so" and "bassflac" both
  // pass.
  std::string lower;
  for (char c : file) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("flac") != std::string::npos;
}

// Records the error code and yields false, so boolean operations can fail in one return statement.
bool fail(int code) {
  setError(code);
  return false;
}

}  // namespace

// Pulse entries are never erased here, only disabled, so a device number stays tied to the same
// sink across changes. The returned events are Removed ones first, then Added, then at most one
// DefaultChanged.
std::vector<std::pair<DeviceEvent, std::string>> DeviceTable::mergeSinks(const std::vector<SinkInfo>& sinks,
                                                                          const std::string& defaultSink) {
  std::vector<std::pair<DeviceEvent, std::string>> events;
  std::string oldDefault;
  // The old default is remembered by driver name, so a renamed description alone does not count as
  // a default change.
  for (auto& e : entries_)
    if (e.kind == DeviceEntry::Kind::Pulse && e.enabled && e.isDefault) oldDefault = e.driver;
  for (auto& e : entries_) {
    if (e.kind != DeviceEntry::Kind::Pulse) continue;
    const bool present =
        std::any_of(sinks.begin(), sinks.end(), [&](const SinkInfo& s) { return s.name == e.driver; });
    // Removed is reported only for an entry that was enabled, so a sink already missing on an
    // earlier merge is not reported again.
    if (e.enabled && !present) events.emplace_back(DeviceEvent::Removed, e.name);
    e.enabled = present;
    e.isDefault = present && e.driver == defaultSink;
  }
  for (const auto& s : sinks) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const DeviceEntry& e) {
      return e.kind == DeviceEntry::Kind::Pulse && e.driver == s.name;
    });
    if (it == entries_.end()) {
      // A sink without a description is shown by its sink name.
      entries_.push_back({DeviceEntry::Kind::Pulse, s.name, s.description.empty() ? s.name : s.description, true,
                          s.name == defaultSink});
      events.emplace_back(DeviceEvent::Added, entries_.back().name);
    } else if (it->name != s.description && !s.description.empty()) {
      it->name = s.description;
    }
  }
  std::string newDefault, newDefaultName;
  for (auto& e : entries_)
    if (e.kind == DeviceEntry::Kind::Pulse && e.enabled && e.isDefault) {
      newDefault = e.driver;
      newDefaultName = e.name;
    }
  // If the default sink disappears, newDefault is empty and DefaultChanged is sent with an empty
  // name.
  if (newDefault != oldDefault) events.emplace_back(DeviceEvent::DefaultChanged, newDefaultName);
  return events;
}

SoundLibrary::SoundLibrary(OutputConfig config) : config_(std::move(config)) {
  syncThread_ = std::make_unique<SyncThread>();
  devices_ = std::make_unique<DeviceTable>();
  switch (config_.kind) {
    case OutputKind::Null:
      devices_->add({DeviceEntry::Kind::Null, "null", "Null output", true, true});
      break;
    case OutputKind::Wav:
      devices_->add({DeviceEntry::Kind::Wav, config_.wavPath, "WAV file " + config_.wavPath, true, true});
      break;
    case OutputKind::Alsa:
      devices_->add({DeviceEntry::Kind::Alsa, "default", "Default (ALSA)", true, true});
      break;
    case OutputKind::Auto:
    case OutputKind::Pulse:
    {
      // connect runs before the lock is taken, and pulse_ stays null until the move. A callback
      // arriving meanwhile finds no monitor and returns, and the merge below reads the first sink
      // list. The events of this first merge are not reported.
      auto monitor = PulseMonitor::connect(config_.pulseServer, config_.appName, [this] { onSinksChanged(); });
      std::lock_guard lock(mutex_);
      pulse_ = std::move(monitor);
      if (pulse_) {
        devices_->mergeSinks(pulse_->sinks(), pulse_->defaultSink());
      } else if (config_.kind == OutputKind::Auto) {
        vexil::log("SoundLibrary no sound server, using ALSA default");
        devices_->add({DeviceEntry::Kind::Alsa, "default", "Default (ALSA)", true, true});
      } else {
        vexil::log("SoundLibrary no sound server");
      }
      break;
    }
  }
}

SoundLibrary::~SoundLibrary() {
  // The monitor's thread calls back into the library: it stops before anything else goes.
  std::unique_ptr<PulseMonitor> monitor;
  {
    std::lock_guard lock(mutex_);
    monitor = std::move(pulse_);
  }
  // The monitor is destroyed outside the lock because its callback, onSinksChanged, takes mutex_.
  monitor.reset();
  std::map<int, std::shared_ptr<OutputDevice>> outputs;
  {
    std::lock_guard lock(mutex_);
    outputs.swap(outputs_);
  }
  // The mixers post to syncThread_ through channelFinished, so the sync thread is destroyed only
  // after every output is gone.
  outputs.clear();  // joins the mixers: no more end callbacks are queued
  syncThread_.reset();
  std::map<Handle, std::shared_ptr<Channel>> channels;
  {
    std::lock_guard lock(mutex_);
    channels.swap(channels_);
  }
  // Channels are shut down last, after no mixer or sync task can reach them.
  for (auto& [h, c] : channels) c->shutdown();
}

SoundLibrary& SoundLibrary::instance() {
  // The configuration is read once, on the first call. A configureInstance after that has no
  // effect on the instance.
  static SoundLibrary library(pendingConfig().value_or(OutputConfig{}));
  return library;
}

void SoundLibrary::configureInstance(OutputConfig config) { pendingConfig() = std::move(config); }

void SoundLibrary::onSinksChanged() {
  std::vector<std::pair<DeviceEvent, std::string>> events;
  {
    std::lock_guard lock(mutex_);
    if (!pulse_) return;  // still connecting: the constructor reads the first list itself
    events = devices_->mergeSinks(pulse_->sinks(), pulse_->defaultSink());
  }
  DeviceEventHandler handler;
  {
    std::lock_guard lock(handlerMutex_);
    handler = deviceHandler_;
  }
  // Handler and events were copied under their locks, so the handler runs with neither mutex held
  // and may call back into the library.
  for (const auto& [event, name] : events) {
    vexil::log("SoundLibrary device %s %s",
               event == DeviceEvent::Added ? "added" : event == DeviceEvent::Removed ? "removed" : "default",
               name.c_str());
    if (handler) handler(event, name);
  }
}

void SoundLibrary::setDeviceEventHandler(DeviceEventHandler handler) {
  std::lock_guard lock(handlerMutex_);
  deviceHandler_ = std::move(handler);
}

Handle SoundLibrary::pluginLoad(const std::string& file) {
  if (!knownPlugin(file)) {
    setError(kErrorFileOpen);
    return 0;
  }
  std::lock_guard lock(mutex_);
  // Plug-in handles share the counter with streams, which starts at 0x10000, so a valid handle is
  // never 0.
  Handle h = nextHandle_++;
  plugins_[h] = file;
  setError(kOk);
  return h;
}

bool SoundLibrary::pluginFree(Handle plugin) {
  std::lock_guard lock(mutex_);
  if (!plugins_.erase(plugin)) return fail(kErrorHandle);
  setError(kOk);
  return true;
}

// The frequency, flags and window are ignored: every stream is decoded to kSampleRate stereo
// float.
bool SoundLibrary::init(int device, std::uint32_t, std::uint32_t, std::uint32_t) {
  std::unique_lock lock(mutex_);
  int n = device;
  if (n == -1) n = devices_->defaultDevice();
  if (n < 0 || n >= devices_->size()) return fail(kErrorDevice);
  // The checks run in order: range (after -1 becomes the default device), already initialised,
  // then disabled entry.
  if (outputs_.count(n)) return fail(kErrorAlready);
  const DeviceEntry entry = devices_->at(n);
  if (!entry.enabled) return fail(kErrorDevice);
  // kErrorDriver stays as the reason when a back end returns no output without setting one.
  int error = kErrorDriver;
  std::unique_ptr<Output> output;
  switch (entry.kind) {
    case DeviceEntry::Kind::NoSound:
    // NoSound entries get the same silent output as Null ones.
    case DeviceEntry::Kind::Null:
      output = makeNullOutput();
      break;
    case DeviceEntry::Kind::Wav:
      output = makeWavOutput(entry.driver, &error);
      break;
    case DeviceEntry::Kind::Alsa:
      output = makeAlsaOutput(entry.driver, &error);
      break;
    case DeviceEntry::Kind::Pulse:
      output = makePulseOutput(config_.pulseServer, entry.driver, config_.appName, &error);
      break;
  }
  if (!output) return fail(error);
  outputs_[n] = std::make_shared<OutputDevice>(n, std::move(output), [this](const std::shared_ptr<Channel>& c) {
    channelFinished(c);
  });
  // A newly initialised device becomes the current one, so later streams attach to it.
  currentDevice_ = n;
  setError(kOk);
  return true;
}

bool SoundLibrary::freeDevice(int number) {
  std::shared_ptr<OutputDevice> out;
  std::vector<std::shared_ptr<Channel>> gone;
  {
    std::lock_guard lock(mutex_);
    auto it = outputs_.find(number);
    if (it == outputs_.end()) return fail(kErrorInit);
    out = it->second;
    outputs_.erase(it);
    // Streams still on the device go with it.
    for (const auto& c : out->channels()) {
      channels_.erase(c->handle());
      std::erase_if(effects_, [&](const auto& e) { return e.second.first == c->handle(); });
      gone.push_back(c);
    }
    if (currentDevice_ == number) currentDevice_ = -1;
  }
  out.reset();  // joins the mixer
  for (auto& c : gone) {
    // Syncs are cleared before shutdown so a stream freed with its device runs no end callback
    // afterwards.
    c->clearSyncs();
    c->shutdown();
  }
  setError(kOk);
  return true;
}

bool SoundLibrary::free() {
  int n;
  {
    std::lock_guard lock(mutex_);
    // The lock is released before freeDevice, which takes it again itself.
    n = currentDevice_;
  }
  if (n < 0) return fail(kErrorInit);
  return freeDevice(n);
}

bool SoundLibrary::getDeviceInfo(int device, DeviceInfo* info) {
  std::lock_guard lock(mutex_);
  if (device < 0 || device >= devices_->size()) return fail(kErrorDevice);
  const DeviceEntry& e = devices_->at(device);
  // A null info only checks the device number.
  if (info) {
    info->name = e.name;
    info->driver = e.driver;
    info->enabled = e.enabled;
    info->isDefault = e.isDefault;
    info->initialized = outputs_.count(device) > 0;
  }
  setError(kOk);
  return true;
}

int SoundLibrary::getDevice() {
  std::lock_guard lock(mutex_);
  if (currentDevice_ < 0) {
    setError(kErrorInit);
    return -1;
  }
  setError(kOk);
  return currentDevice_;
}

bool SoundLibrary::setDevice(int device) {
  std::lock_guard lock(mutex_);
  if (device < 0 || device >= devices_->size()) return fail(kErrorDevice);
  if (!outputs_.count(device)) return fail(kErrorInit);
  currentDevice_ = device;
  setError(kOk);
  return true;
}

bool SoundLibrary::start() {
  std::lock_guard lock(mutex_);
  // start and stop act on the current device only, and fail with kErrorInit when it is not
  // initialised.
  auto it = outputs_.find(currentDevice_);
  if (it == outputs_.end()) return fail(kErrorInit);
  it->second->setStarted(true);
  setError(kOk);
  return true;
}

bool SoundLibrary::stop() {
  std::lock_guard lock(mutex_);
  auto it = outputs_.find(currentDevice_);
  if (it == outputs_.end()) return fail(kErrorInit);
  it->second->setStarted(false);
  setError(kOk);
  return true;
}

std::shared_ptr<Channel> SoundLibrary::findChannel(Handle h) {
  std::lock_guard lock(mutex_);
  auto it = channels_.find(h);
  // Only failure sets the error here: on success the caller sets kOk after its own checks.
  if (it == channels_.end()) {
    setError(kErrorHandle);
    return nullptr;
  }
  return it->second;
}

Handle SoundLibrary::addChannel(std::shared_ptr<Channel> channel, std::uint32_t flags) {
  std::lock_guard lock(mutex_);
  // Decode-only streams are attached to no device and need no initialised one. Playing streams go
  // to the current device and start decoding at once.
  if (!(flags & kStreamDecode)) {
    auto it = outputs_.find(currentDevice_);
    if (it == outputs_.end()) {
      setError(kErrorInit);
      return 0;
    }
    channel->setDevice(currentDevice_);
    channel->startDecoding();
    it->second->attach(channel);
  }
  channels_[channel->handle()] = channel;
  setError(kOk);
  return channel->handle();
}

// Streams that play need an initialised device before anything is opened.
bool SoundLibrary::deviceReady(std::uint32_t flags) {
  std::lock_guard lock(mutex_);
  return (flags & kStreamDecode) || outputs_.count(currentDevice_);
}

Handle SoundLibrary::streamCreateFile(const std::string& path, std::uint64_t offset, std::uint64_t length,
                                      std::uint32_t flags) {
  if (!deviceReady(flags)) {
    setError(kErrorInit);
    return 0;
  }
  std::unique_ptr<ByteSource> source = FileSource::open(path, offset, length);
  if (!source) {
    setError(kErrorFileOpen);
    return 0;
  }
  // kErrorUnknown is the reason if the decoder fails without naming one.
  int error = kErrorUnknown;
  auto decoder = Decoder::open(*source, &error);
  if (!decoder) {
    setError(error);
    return 0;
  }
  Handle h;
  {
    std::lock_guard lock(mutex_);
    h = nextHandle_++;
  }
  auto channel = std::make_shared<Channel>(h, std::move(source), std::move(decoder), flags & kStreamDecode,
                                           flags & kStreamAutoFree);
  return addChannel(std::move(channel), flags);
}

Handle SoundLibrary::streamCreateFileUser(FileSystem system, std::uint32_t flags, const FileProcs& procs,
                                          void* user) {
  if (!deviceReady(flags)) {
    setError(kErrorInit);
    return 0;
  }
  // read is the one procedure required. close, length and seek may stay null.
  if (!procs.read) {
    setError(kErrorIllegalParam);
    return 0;
  }
  std::unique_ptr<ByteSource> source;
  PushSource* push = nullptr;
  if (system == FileSystem::NoBuffer) {
    source = std::make_unique<ProcSource>(procs, user);
  } else if (system == FileSystem::BufferPush) {
    auto p = std::make_unique<PushSource>(procs, user);
    push = p.get();
    source = std::move(p);
  } else {
    setError(kErrorIllegalType);
    return 0;
  }
  int error = kErrorUnknown;
  auto decoder = Decoder::open(*source, &error);
  if (!decoder) {
    setError(error);
    return 0;
  }
  // A push source ends its creation phase and the decoder may seek only after Decoder::open has
  // succeeded on the bytes given at creation.
  if (push) {
    push->endCreation();
    decoder->allowSeeking();
  }
  Handle h;
  {
    std::lock_guard lock(mutex_);
    h = nextHandle_++;
  }
  auto channel = std::make_shared<Channel>(h, std::move(source), std::move(decoder), flags & kStreamDecode,
                                           flags & kStreamAutoFree);
  return addChannel(std::move(channel), flags);
}

std::int64_t SoundLibrary::streamPutFileData(Handle stream, const void* data, std::uint32_t length) {
  auto c = findChannel(stream);
  if (!c) return -1;
  // Only push-buffered streams take data; file streams and NoBuffer ones give kErrorNotAvailable.
  auto* push = dynamic_cast<PushSource*>(&c->source());
  if (!push) {
    setError(kErrorNotAvailable);
    return -1;
  }
  // kOk is set before pushing, so the count returned by push stands as the result.
  setError(kOk);
  if (length == kFileDataEnd) {
    push->endData();
    return 0;
  }
  return push->push(data, length);
}

bool SoundLibrary::streamLendBlock(Handle stream, std::shared_ptr<const std::uint8_t[]> block, std::uint64_t size) {
  auto c = findChannel(stream);
  if (!c) return false;
  auto* push = dynamic_cast<PushSource*>(&c->source());
  if (!push) return fail(kErrorNotAvailable);
  if (!push->lend(std::move(block), size)) return fail(kErrorIllegalParam);
  setError(kOk);
  return true;
}

bool SoundLibrary::streamFree(Handle stream) {
  std::shared_ptr<Channel> c;
  std::shared_ptr<OutputDevice> out;
  {
    std::lock_guard lock(mutex_);
    auto it = channels_.find(stream);
    if (it == channels_.end()) return fail(kErrorHandle);
    c = it->second;
    channels_.erase(it);
    // Effects of the stream are forgotten with it, so their handles fail afterwards.
    std::erase_if(effects_, [&](const auto& e) { return e.second.first == stream; });
    auto o = outputs_.find(c->device());
    if (o != outputs_.end() && !c->decodeOnly()) out = o->second;
  }
  // The state is read before it is set to Stopped, so detach knows whether the stream was audible
  // on the device.
  const ChannelState was = c->state();
  c->setState(ChannelState::Stopped);
  c->clearSyncs();
  if (out) out->detach(c.get(), was == ChannelState::Playing || was == ChannelState::Paused);
  c->shutdown();
  setError(kOk);
  return true;
}

std::shared_ptr<OutputDevice> SoundLibrary::deviceOf(const Channel& c) {
  if (c.decodeOnly()) return nullptr;
  std::lock_guard lock(mutex_);
  auto it = outputs_.find(c.device());
  return it == outputs_.end() ? nullptr : it->second;
}

void SoundLibrary::channelFinished(const std::shared_ptr<Channel>& channel) {
  // On the mixer's thread: the callbacks run on the sync thread, then an automatic free.
  syncThread_->post([this, channel] {
    channel->runEndSyncs();
    if (channel->autoFree()) streamFree(channel->handle());
  });
}

bool SoundLibrary::channelPlay(Handle h, bool restart) {
  auto c = findChannel(h);
  if (!c) return false;
  if (c->decodeOnly()) return fail(kErrorNotAvailable);
  std::shared_ptr<OutputDevice> out;
  {
    std::lock_guard lock(mutex_);
    auto it = outputs_.find(c->device());
    if (it == outputs_.end()) return fail(kErrorInit);
    out = it->second;
  }
  // A device halted by stop() refuses to play: the stream keeps its state and the call fails with
  // kErrorStart.
  if (!out->started()) return fail(kErrorStart);
  // restart rewinds to frame 0. Without it, a paused stream resumes where it paused.
  if (restart) c->seek(0);
  c->setState(ChannelState::Playing);
  out->channelPlaying();
  setError(kOk);
  return true;
}

bool SoundLibrary::channelPause(Handle h) {
  auto c = findChannel(h);
  if (!c) return false;
  // Only a Playing stream can pause. Paused, Stalled or Stopped give kErrorNotPlaying.
  if (c->state() != ChannelState::Playing) return fail(kErrorNotPlaying);
  c->setState(ChannelState::Paused);
  if (auto out = deviceOf(*c)) out->channelPaused();
  setError(kOk);
  return true;
}

ChannelState SoundLibrary::channelIsActive(Handle h) {
  auto c = findChannel(h);
  // An unknown handle reads as Stopped, with kErrorHandle left by findChannel.
  if (!c) return ChannelState::Stopped;
  setError(kOk);
  return c->state();
}

Handle SoundLibrary::channelSetSync(Handle h, SyncType type, std::uint64_t, SyncProc proc, void* user) {
  auto c = findChannel(h);
  if (!c) return 0;
  Handle s;
  {
    std::lock_guard lock(mutex_);
    s = nextHandle_++;
  }
  // The sync's parameter is ignored, and a sync handle comes from the shared counter.
  c->addSync({s, type, proc, user});
  setError(kOk);
  return s;
}

std::int64_t SoundLibrary::channelGetPosition(Handle h) {
  auto c = findChannel(h);
  if (!c) return -1;
  setError(kOk);
  // Example: 44100 frames decoded with 4410 still queued at the output gives 39690 frames,
  // returned as 317520 bytes. The max keeps the result from going below 0.
  std::int64_t frames = c->positionFrames();
  // The position is what is heard: frames taken from the stream but still queued at the output are not.
  if (c->state() == ChannelState::Playing || c->state() == ChannelState::Paused)
    if (auto out = deviceOf(*c)) frames = std::max<std::int64_t>(0, frames - out->queuedFrames(c.get()));
  return frames * kBytesPerFrame;
}

bool SoundLibrary::channelSetPosition(Handle h, std::int64_t bytes) {
  auto c = findChannel(h);
  if (!c) return false;
  // The byte position is truncated to whole frames: 1001 bytes seeks to frame 125.
  if (!c->seek(bytes / kBytesPerFrame)) return fail(kErrorPosition);
  // What the server still holds is of the old position: a seek is heard at once.
  if (auto out = deviceOf(*c)) out->flush();
  setError(kOk);
  return true;
}

std::int64_t SoundLibrary::channelGetLength(Handle h) {
  auto c = findChannel(h);
  if (!c) return -1;
  // A negative frame length means the decoder does not know the length.
  if (c->lengthFrames() < 0) {
    setError(kErrorNotAvailable);
    return -1;
  }
  setError(kOk);
  return c->lengthFrames() * kBytesPerFrame;
}

double SoundLibrary::channelBytes2Seconds(Handle h, std::int64_t bytes) {
  if (!findChannel(h)) return -1;
  if (bytes < 0) {
    setError(kErrorIllegalParam);
    return -1;
  }
  setError(kOk);
  // Integer division drops partial frames first: 352800 bytes is 44100 frames, or 1.0 s, and 7
  // bytes is 0 s.
  return static_cast<double>(bytes / kBytesPerFrame) / kSampleRate;
}

std::int64_t SoundLibrary::channelSeconds2Bytes(Handle h, double seconds) {
  if (!findChannel(h)) return -1;
  setError(kOk);
  // The result is always a whole number of frames: 0.5 s rounds to 22050 frames, which is 176400
  // bytes.
  return std::llround(seconds * kSampleRate) * kBytesPerFrame;
}

bool SoundLibrary::channelSetAttribute(Handle h, Attribute attribute, float value) {
  auto c = findChannel(h);
  if (!c) return false;
  // Volume is the only attribute. NaN and infinities are rejected, and negative values are clamped
  // to 0.
  if (attribute != Attribute::Volume || !std::isfinite(value)) return fail(kErrorIllegalType);
  c->setVolume(std::max(0.0f, value));
  if (auto out = deviceOf(*c)) out->volumeChanged(c.get());
  setError(kOk);
  return true;
}

bool SoundLibrary::channelGetAttribute(Handle h, Attribute attribute, float* value) {
  auto c = findChannel(h);
  if (!c) return false;
  if (attribute != Attribute::Volume) return fail(kErrorIllegalType);
  if (value) *value = c->volume();
  setError(kOk);
  return true;
}

bool SoundLibrary::channelSetDevice(Handle h, int device) {
  auto c = findChannel(h);
  if (!c) return false;
  if (c->decodeOnly()) return fail(kErrorNotAvailable);
  std::shared_ptr<OutputDevice> from, to;
  {
    std::lock_guard lock(mutex_);
    if (device < 0 || device >= devices_->size()) return fail(kErrorDevice);
    auto it = outputs_.find(device);
    if (it == outputs_.end()) return fail(kErrorInit);
    to = it->second;
    // Moving a stream to the device it is on succeeds without a detach or attach.
    if (c->device() == device) {
      setError(kOk);
      return true;
    }
    auto old = outputs_.find(c->device());
    if (old != outputs_.end()) from = old->second;
  }
  // The old device is told whether the stream was audible, the same rule streamFree uses.
  if (from) from->detach(c.get(), c->state() == ChannelState::Playing || c->state() == ChannelState::Paused);
  c->setDevice(device);
  to->attach(c);
  setError(kOk);
  return true;
}

int SoundLibrary::channelGetDevice(Handle h) {
  auto c = findChannel(h);
  if (!c) return -1;
  setError(kOk);
  return c->device();
}

std::int64_t SoundLibrary::channelGetData(Handle h, void* buffer, std::uint32_t length) {
  auto c = findChannel(h);
  if (!c) return -1;
  if (!c->decodeOnly()) {
    setError(kErrorNotAvailable);
    return -1;
  }
  // The byte length is cut to whole frames: 1000 bytes asks for 125 frames, and a length under 8
  // asks for none.
  const int frames = static_cast<int>(length / kBytesPerFrame);
  const int n = c->pullBlocking(static_cast<float*>(buffer), frames);
  // pullBlocking waits for data, so zero or fewer frames is taken as the end of the stream.
  if (n <= 0) {
    setError(kErrorEnded);
    return -1;
  }
  setError(kOk);
  return static_cast<std::int64_t>(n) * kBytesPerFrame;
}

Handle SoundLibrary::channelSetFX(Handle h, FxType type, int priority) {
  auto c = findChannel(h);
  if (!c) return 0;
  if (type != FxType::ParamEq) {
    setError(kErrorIllegalType);
    return 0;
  }
  Handle fx;
  {
    std::lock_guard lock(mutex_);
    fx = nextHandle_++;
    // The entry maps the effect to its channel, so fxSetParameters and fxGetParameters can find
    // the channel from the effect handle alone.
    effects_[fx] = {h, fx};
  }
  c->addEffect(fx, priority);
  setError(kOk);
  return fx;
}

bool SoundLibrary::channelRemoveFX(Handle h, Handle fx) {
  auto c = findChannel(h);
  if (!c) return false;
  {
    std::lock_guard lock(mutex_);
    effects_.erase(fx);
  }
  if (!c->removeEffect(fx)) return fail(kErrorHandle);
  setError(kOk);
  return true;
}

bool SoundLibrary::fxSetParameters(Handle fx, const ParamEq& params) {
  // The channel is looked up again after the lock is released. A stream freed in between makes the
  // call fail with kErrorHandle.
  Handle ch;
  {
    std::lock_guard lock(mutex_);
    auto it = effects_.find(fx);
    if (it == effects_.end()) return fail(kErrorHandle);
    ch = it->second.first;
  }
  auto c = findChannel(ch);
  if (!c || !c->setEffect(fx, params)) return fail(kErrorHandle);
  setError(kOk);
  return true;
}

bool SoundLibrary::fxGetParameters(Handle fx, ParamEq* params) {
  Handle ch;
  {
    std::lock_guard lock(mutex_);
    auto it = effects_.find(fx);
    if (it == effects_.end()) return fail(kErrorHandle);
    ch = it->second.first;
  }
  auto c = findChannel(ch);
  // The parameters are read into a local first, so the caller's struct is untouched on failure.
  ParamEq p;
  if (!c || !c->getEffect(fx, &p)) return fail(kErrorHandle);
  if (params) *params = p;
  setError(kOk);
  return true;
}

// The code returned is the last one set on the calling thread, as the header states.
int SoundLibrary::errorGetCode() const { return lastError(); }

}  // namespace soundlib
