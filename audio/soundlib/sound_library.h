#pragma once
// Our own sound library: decoding with FFmpeg, output through PulseAudio (ALSA "default" when no sound
// server runs), a null output paced in real time and a WAV-file output. Its operations and their results
// follow the small set the audio engine relies on: numbered output devices, streams fed from a file or
// pushed by the caller, play / pause without restart, an end callback, byte positions, a volume attribute,
// moving a stream between devices and a parametric equaliser per band.
//
// Every operation reports failure by its result (0, false or -1) and leaves the reason in errorGetCode()
// of the calling thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/soundlib/errors.h"

namespace soundlib {

using Handle = std::uint32_t;  // streams, effects, syncs and plug-ins; 0 = failure

inline constexpr std::uint32_t kVersion = 0x02040000;  // high word: the 2.4 interface
inline constexpr std::uint32_t kSampleRate = 44100;     // every stream is decoded to this rate
inline constexpr int kChannels = 2;                     // ... and to stereo 32-bit float
inline constexpr int kBytesPerFrame = kChannels * 4;

// Stream flags.
inline constexpr std::uint32_t kStreamAutoFree = 0x40000;  // freed by the library once playback ended
inline constexpr std::uint32_t kStreamDecode = 0x200000;   // not played: read with channelGetData

// streamPutFileData length that says no more bytes will come: the stream ends after what it holds.
inline constexpr std::uint32_t kFileDataEnd = 0x80000000u;

// How a caller-fed stream gets its bytes.
enum class FileSystem {
  NoBuffer = 0,    // the library reads and seeks through the procedures whenever it needs data
  BufferPush = 2,  // the procedures give the beginning; the caller pushes the rest with streamPutFileData
};

struct FileProcs {
  void (*close)(void* user) = nullptr;
  std::uint64_t (*length)(void* user) = nullptr;
  std::uint32_t (*read)(void* buffer, std::uint32_t length, void* user) = nullptr;
  bool (*seek)(std::uint64_t offset, void* user) = nullptr;
};

struct DeviceInfo {
  std::string name;    // what a person reads ("Built-in Audio Analog Stereo")
  std::string driver;  // the back end's own name of the output (sink name, "default", ...)
  bool enabled = false;
  bool isDefault = false;
  bool initialized = false;
};

enum class OutputKind {
  Auto,   // PulseAudio when a server answers, else ALSA "default"
  Pulse,  // PulseAudio sinks only
  Alsa,   // the ALSA "default" device only
  Null,   // one silent device paced in real time
  Wav,    // one device that writes everything it plays to a WAV file, as fast as it is decoded
};

struct OutputConfig {
  OutputKind kind = OutputKind::Auto;
  std::string wavPath;      // for OutputKind::Wav
  std::string pulseServer;  // empty: the environment's default server
  std::string appName = "zemyomusic";

  static OutputConfig of(OutputKind kind) {
    OutputConfig c;
    c.kind = kind;
    return c;
  }
  static OutputConfig wav(std::string path) {
    OutputConfig c = of(OutputKind::Wav);
    c.wavPath = std::move(path);
    return c;
  }
  static OutputConfig pulse(std::string server) {
    OutputConfig c = of(OutputKind::Pulse);
    c.pulseServer = std::move(server);
    return c;
  }
};

enum class DeviceEvent { Added, Removed, DefaultChanged };
using DeviceEventHandler = std::function<void(DeviceEvent event, const std::string& name)>;

enum class Attribute { Volume };
enum class SyncType { End };
using SyncProc = void (*)(Handle sync, Handle channel, std::uint32_t data, void* user);

enum class FxType { ParamEq };
struct ParamEq {
  float center = 1000.0f;     // Hz
  float bandwidth = 12.0f;    // semitones
  float gain = 0.0f;          // dB, -15..+15
};

enum class ChannelState { Stopped = 0, Playing = 1, Stalled = 2, Paused = 3 };

class Channel;
class OutputDevice;
class DeviceTable;
class PulseMonitor;
class SyncThread;

class SoundLibrary {
public:
  explicit SoundLibrary(OutputConfig config = {});
  ~SoundLibrary();
  SoundLibrary(const SoundLibrary&) = delete;
  SoundLibrary& operator=(const SoundLibrary&) = delete;

  // The process-wide library used by the player. configureInstance() chooses its back end before first use.
  static SoundLibrary& instance();
  static void configureInstance(OutputConfig config);
  const OutputConfig& config() const { return config_; }

  std::uint32_t getVersion() const { return kVersion; }
  // Plug-ins add formats. Every format (MP3, MP1, MP2, FLAC, Ogg Vorbis, WAV) is built in, so loading
  // a known plug-in name only hands out a handle the caller can keep and free.
  Handle pluginLoad(const std::string& file);
  bool pluginFree(Handle plugin);

  // device -1 = the default device. The window is kept only as the owner of the device.
  bool init(int device, std::uint32_t freq, std::uint32_t flags, std::uint32_t window);
  bool free();  // the current device, with every stream still on it
  bool getDeviceInfo(int device, DeviceInfo* info);
  int getDevice();  // the current device, -1 when none is initialised
  bool setDevice(int device);
  bool start();  // restart the current device's output
  bool stop();   // stop the current device's output; playing streams wait for start()
  void setDeviceEventHandler(DeviceEventHandler handler);

  Handle streamCreateFileUser(FileSystem system, std::uint32_t flags, const FileProcs& procs, void* user);
  Handle streamCreateFile(const std::string& path, std::uint64_t offset, std::uint64_t length,
                          std::uint32_t flags);
  // Bytes taken (all of them), or -1. A length of kFileDataEnd ends the stream's data instead.
  std::int64_t streamPutFileData(Handle stream, const void* data, std::uint32_t length);
  // Buffered push without copies: the caller lends the block it fills with the whole file from byte 0,
  // in order. Later pushes of the bytes that follow in that block only make them readable. The library
  // keeps the block alive until the stream is freed.
  bool streamLendBlock(Handle stream, std::shared_ptr<const std::uint8_t[]> block, std::uint64_t size);
  bool streamFree(Handle stream);

  bool channelPlay(Handle channel, bool restart);
  bool channelPause(Handle channel);
  ChannelState channelIsActive(Handle channel);
  Handle channelSetSync(Handle channel, SyncType type, std::uint64_t param, SyncProc proc, void* user);
  std::int64_t channelGetPosition(Handle channel);  // bytes of decoded audio, -1 on failure
  bool channelSetPosition(Handle channel, std::int64_t bytes);
  std::int64_t channelGetLength(Handle channel);  // -1 when unknown
  double channelBytes2Seconds(Handle channel, std::int64_t bytes);  // negative on failure
  std::int64_t channelSeconds2Bytes(Handle channel, double seconds);
  bool channelSetAttribute(Handle channel, Attribute attribute, float value);
  bool channelGetAttribute(Handle channel, Attribute attribute, float* value);
  bool channelSetDevice(Handle channel, int device);
  int channelGetDevice(Handle channel);
  // Decoded audio (32-bit float stereo) of a stream made with kStreamDecode, effects applied.
  // Returns the bytes written, -1 at the end or on failure.
  std::int64_t channelGetData(Handle channel, void* buffer, std::uint32_t length);

  Handle channelSetFX(Handle channel, FxType type, int priority);
  bool channelRemoveFX(Handle channel, Handle fx);
  bool fxSetParameters(Handle fx, const ParamEq& params);
  bool fxGetParameters(Handle fx, ParamEq* params);

  int errorGetCode() const;

private:
  friend class OutputDevice;
  std::shared_ptr<Channel> findChannel(Handle h);
  Handle addChannel(std::shared_ptr<Channel> channel, std::uint32_t flags);
  void channelFinished(const std::shared_ptr<Channel>& channel);  // from a mixer thread
  std::shared_ptr<OutputDevice> deviceOf(const Channel& channel);  // null for decode-only or no device
  void onSinksChanged();
  bool freeDevice(int number);
  bool deviceReady(std::uint32_t flags);

  OutputConfig config_;
  std::recursive_mutex mutex_;
  std::unique_ptr<DeviceTable> devices_;
  std::unique_ptr<PulseMonitor> pulse_;
  std::unique_ptr<SyncThread> syncThread_;
  std::map<int, std::shared_ptr<OutputDevice>> outputs_;  // initialised devices
  std::map<Handle, std::shared_ptr<Channel>> channels_;
  std::map<Handle, std::pair<Handle, Handle>> effects_;  // fx -> (channel, fx)
  std::map<Handle, std::string> plugins_;
  int currentDevice_ = -1;
  Handle nextHandle_ = 0x10000;
  DeviceEventHandler deviceHandler_;
  std::mutex handlerMutex_;
};

}  // namespace soundlib
