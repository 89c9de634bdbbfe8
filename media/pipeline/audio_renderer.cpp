#include "media/pipeline/audio_renderer.h"

#include <algorithm>
#include <cstring>

#include "vexil/log.h"

namespace media {
namespace {

// About one second of 48 kHz stereo ahead of the output, plus the WAV header.
constexpr std::size_t kQueueBytes = 192000;
// The stream is made once this much PCM is queued (or the audio ended), so the library's first
// reads find data at once.
constexpr std::size_t kStartBytes = 65536 + 4096;

void put16(std::uint8_t* p, std::uint16_t v) { p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8); }
void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// A WAV header for a stream of unknown length.
std::vector<std::uint8_t> wavHeader(int rate, int channels) {
  std::vector<std::uint8_t> h(44);
  std::memcpy(h.data(), "RIFF", 4);
  put32(&h[4], 0xFFFFFFFFu);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  put32(&h[16], 16);
  put16(&h[20], 1);
  put16(&h[22], static_cast<std::uint16_t>(channels));
  put32(&h[24], static_cast<std::uint32_t>(rate));
  put32(&h[28], static_cast<std::uint32_t>(rate * channels * 2));
  put16(&h[32], static_cast<std::uint16_t>(channels * 2));
  put16(&h[34], 16);
  std::memcpy(&h[36], "data", 4);
  put32(&h[40], 0xFFFFFFFFu);
  return h;
}

}  // namespace

AudioRenderer::AudioRenderer(soundlib::SoundLibrary& library) : library_(library) {}

AudioRenderer::~AudioRenderer() { stop(); }

bool AudioRenderer::start(int rate, int channels, double startSeconds) {
  stop();
  if (rate <= 0 || channels <= 0 || channels > 8) return false;
  std::lock_guard lock(mutex_);
  ring_.assign(kQueueBytes, 0);
  const auto header = wavHeader(rate, channels);
  std::memcpy(ring_.data(), header.data(), header.size());
  head_ = 0;
  used_ = header.size();
  ended_ = false;
  stopped_ = false;
  finished_ = false;
  failed_ = false;
  written_ = 0;
  startSeconds_ = startSeconds;
  bytesPerSecond_ = rate * channels * 2;
  starter_ = std::jthread([this](std::stop_token stop) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopped_ || ended_ || used_ >= kStartBytes || stop.stop_requested(); });
      if (stopped_) return;
    }
    createStream();
  });
  return true;
}

void AudioRenderer::createStream() {
  if (library_.getDevice() < 0) library_.init(-1, soundlib::kSampleRate, 0, 0);
  soundlib::FileProcs procs;
  procs.read = &AudioRenderer::readProc;
  const soundlib::Handle h = library_.streamCreateFileUser(soundlib::FileSystem::NoBuffer, 0, procs, this);
  std::unique_lock lock(mutex_);
  if (!h) {
    failedAt_ = startSeconds_;
    failed_ = true;
    finished_ = ended_;
    changed_.notify_all();
    return;
  }
  stream_ = h;
  const bool paused = paused_;
  lock.unlock();
  library_.channelSetSync(h, soundlib::SyncType::End, 0, &AudioRenderer::endSync, this);
  if (!paused) library_.channelPlay(h, false);
}

std::uint32_t AudioRenderer::readProc(void* buffer, std::uint32_t length, void* user) {
  return static_cast<AudioRenderer*>(user)->read(static_cast<std::uint8_t*>(buffer), length);
}

void AudioRenderer::endSync(soundlib::Handle, soundlib::Handle, std::uint32_t, void* user) {
  auto* self = static_cast<AudioRenderer*>(user);
  std::lock_guard lock(self->mutex_);
  self->finished_ = true;
  self->changed_.notify_all();
}

std::uint32_t AudioRenderer::read(std::uint8_t* buffer, std::uint32_t length) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopped_ || used_ > 0 || ended_; });
  if (stopped_) return 0xFFFFFFFFu;
  ++reads_;
  const std::size_t n = std::min<std::size_t>(length, used_);
  const std::size_t first = std::min(n, ring_.size() - head_);
  std::memcpy(buffer, ring_.data() + head_, first);
  std::memcpy(buffer + first, ring_.data(), n - first);
  head_ = (head_ + n) % ring_.size();
  used_ -= n;
  changed_.notify_all();
  return static_cast<std::uint32_t>(n);  // 0 only at the end of the audio
}

bool AudioRenderer::write(const std::uint8_t* pcm, std::size_t bytes, std::stop_token stop) {
  std::stop_callback wake(stop, [this] {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  });
  std::unique_lock lock(mutex_);
  while (bytes > 0) {
    const bool room = changed_.wait_for(lock, kStallLimit, [&] {
      return stopped_ || stop.stop_requested() || failed_ || used_ < ring_.size();
    });
    if (stopped_ || stop.stop_requested()) return false;
    if (failed_) return true;
    if (!room) {
      // Only writes and reads wake this wait: nothing was read for the whole limit.
      if (!paused_ && stream_) outputStalled();
      continue;
    }
    const std::size_t tail = (head_ + used_) % ring_.size();
    const std::size_t n = std::min({bytes, ring_.size() - used_, ring_.size() - tail});
    std::memcpy(ring_.data() + tail, pcm, n);
    used_ += n;
    written_ += n;
    pcm += n;
    bytes -= n;
    changed_.notify_all();
  }
  return true;
}

void AudioRenderer::endOfStream() {
  std::lock_guard lock(mutex_);
  ended_ = true;
  if (written_ == 0) finished_ = true;  // nothing will ever play
  changed_.notify_all();
}

void AudioRenderer::waitFinished(std::stop_token stop) {
  std::stop_callback wake(stop, [this] {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  });
  std::unique_lock lock(mutex_);
  auto done = [&] { return finished_ || stopped_ || failed_ || stop.stop_requested(); };
  while (!done()) {
    // The library reads the queue empty, then plays out its own short buffer and says the end:
    // a whole limit without a read and without the end means the output is gone.
    const std::uint64_t reads = reads_;
    if (!changed_.wait_for(lock, kStallLimit, done) && reads_ == reads && !paused_ && stream_) outputStalled();
  }
}

void AudioRenderer::outputStalled() {
  // What the library took and has not played stays unheard: the file time heard is where the
  // wall clock goes on.
  const std::int64_t bytes = stream_ ? library_.channelGetPosition(stream_) : -1;
  failedAt_ = startSeconds_ + (bytes > 0 ? library_.channelBytes2Seconds(stream_, bytes) : 0.0);
  failed_ = true;
  vexil::log("AudioRenderer: the sound output takes nothing any more; the video goes on without sound");
  changed_.notify_all();
}

void AudioRenderer::pause() {
  std::unique_lock lock(mutex_);
  paused_ = true;
  const soundlib::Handle h = stream_;
  lock.unlock();
  if (h) library_.channelPause(h);
}

void AudioRenderer::resume() {
  std::unique_lock lock(mutex_);
  paused_ = false;
  const soundlib::Handle h = stream_;
  lock.unlock();
  if (h) library_.channelPlay(h, false);
}

void AudioRenderer::stop() {
  soundlib::Handle h = 0;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    h = stream_;
    stream_ = 0;
    changed_.notify_all();
  }
  if (starter_.joinable()) {
    starter_.request_stop();
    starter_.join();
  }
  // The read procedure returns at once now, so freeing the stream cannot wait on it.
  if (h) library_.streamFree(h);
  {
    std::lock_guard lock(mutex_);
    if (stream_) {  // made by the starter after the first look
      h = stream_;
      stream_ = 0;
    } else {
      h = 0;
    }
    used_ = head_ = 0;
  }
  if (h) library_.streamFree(h);
}

double AudioRenderer::failedAt() const {
  std::lock_guard lock(mutex_);
  return failedAt_;
}

double AudioRenderer::position() const {
  std::unique_lock lock(mutex_);
  const soundlib::Handle h = stream_;
  const double start = startSeconds_;
  lock.unlock();
  if (!h) return -1;
  const std::int64_t bytes = library_.channelGetPosition(h);
  if (bytes < 0) return -1;
  return start + library_.channelBytes2Seconds(h, bytes);
}

}  // namespace media
