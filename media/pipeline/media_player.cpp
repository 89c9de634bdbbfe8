#include "media/pipeline/media_player.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "media/decoders/decoder.h"
#include "media/decoders/jpeg_orientation.h"

namespace media {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct DecoderDeleter {
  void operator()(ICFDecoder* d) const { CFT::releaseDecoder(d); }
};
using DecoderPtr = std::unique_ptr<ICFDecoder, DecoderDeleter>;

DecoderPtr makeDecoder(const TrackInfo& t) {
  DecoderPtr d(CFT::createDecoder(t.codec));
  if (!d) return d;
  DecoderInput in;
  const bool audio = t.type == TrackType::Audio;
  in.rateOrWidth = audio ? t.clock : t.width();
  in.channelsOrHeight = audio ? t.channels : t.height();
  in.bitsPerSample = audio ? 16 : 32;
  in.bitRate = t.bitRate;
  if (d->configure(t.config, in) < 0) d.reset();
  return d;
}

// The volume of the player on 16-bit PCM, kept inside the range the renderer expects.
void scale(std::uint8_t* pcm, int bytes, int percent) {
  if (percent == 100) return;
  auto* s = reinterpret_cast<std::int16_t*>(pcm);
  for (int i = 0; i < bytes / 2; ++i) {
    const int v = s[i] * percent / 100;
    s[i] = static_cast<std::int16_t>(std::clamp(v, -32767, 32766));
  }
}

}  // namespace

MediaProcessor::MediaProcessor(soundlib::SoundLibrary& library) : library_(library), renderer_(library) {}

MediaProcessor::~MediaProcessor() {
  stopChains();
  watch_.request_stop();
  changed_.notify_all();
  joinWatch();
}

void MediaProcessor::joinWatch() {
  // The owner may call stop() or play() from inside onStopped, on the watch thread itself.
  if (watch_.joinable() && watch_.get_id() != std::this_thread::get_id()) watch_.join();
}

FilePlayer::~FilePlayer() { stop(); }

int MediaProcessor::openSource(std::shared_ptr<SampleSource> source) {
  if (!source || (!source->audioTrack() && !source->videoTrack())) return -1;
  // A chain is built only for a track kind the source has, and only with a decoder for it.
  for (const TrackInfo* t : {source->audioTrack(), source->videoTrack()})
    if (t && !makeDecoder(*t)) return -1;
  source_ = std::move(source);
  return 0;
}

void MediaProcessor::setOwner(MediaEvent* owner) {
  std::lock_guard lock(mutex_);
  owner_ = owner;
}

void MediaProcessor::notifyLoaderEvent(int code, int value) {
  std::lock_guard lock(mutex_);
  if (owner_) owner_->onLoaderEvent(this, code, value);
}

void MediaProcessor::notifyLoaderProgress(int percent) {
  std::lock_guard lock(mutex_);
  if (owner_) owner_->onLoaderProgress(percent);
}

void MediaProcessor::setVideoSink(VideoSink* sink) {
  std::lock_guard sinkLock(sinkMutex_);
  std::lock_guard lock(mutex_);
  sink_ = sink;
}

void MediaProcessor::setVolume(int percent, bool muted) {
  volume_ = std::clamp(percent, 0, 100);
  muted_ = muted;
}

int MediaProcessor::play() {
  if (!source_) return -1;
  if (stopped_) {
    joinWatch();  // the previous play's watcher has ended
    stopped_ = false;
    paused_ = false;
    startChains();
    watch_ = std::jthread([this](std::stop_token stop) { watch(stop); });
    return 0;
  }
  if (!paused_) return -1;
  paused_ = false;
  renderer_.resume();
  {
    std::lock_guard lock(mutex_);
    if (wallStarted_) wallZero_ += SteadyClock::now() - pausedAt_;
  }
  changed_.notify_all();
  return 0;
}

int MediaProcessor::pause() {
  if (stopped_) return -1;
  if (paused_) {
    // Paused twice: the stream runs again but the player stays marked paused.
    renderer_.resume();
    std::lock_guard lock(mutex_);
    if (wallStarted_) wallZero_ += SteadyClock::now() - pausedAt_;
    pausedAt_ = SteadyClock::now();
    changed_.notify_all();
    return 0;
  }
  {
    std::lock_guard lock(mutex_);
    pausedAt_ = SteadyClock::now();
    paused_ = true;
  }
  renderer_.pause();
  changed_.notify_all();
  return 0;
}

int MediaProcessor::stop() {
  if (stopped_) {
    joinWatch();
    return -1;
  }
  MediaEvent* owner;
  {
    std::lock_guard lock(mutex_);
    owner = owner_;
    owner_ = nullptr;  // the watch thread must not report this stop a second time
  }
  stopped_ = true;
  paused_ = false;
  onStopping();
  stopChains();
  changed_.notify_all();
  watch_.request_stop();
  joinWatch();
  if (owner) owner->onStopped(this);
  return 0;
}

void MediaProcessor::startChains() {
  {
    std::lock_guard lock(mutex_);
    audioDone_ = !source_->audioTrack();
    videoDone_ = !source_->videoTrack();
    wallStarted_ = false;
  }
  presented_ = -1;
  if (source_->audioTrack()) audio_ = std::jthread([this](std::stop_token s) { audioChain(s); });
  if (source_->videoTrack()) video_ = std::jthread([this](std::stop_token s) { videoChain(s); });
  std::lock_guard lock(mutex_);
  if (owner_) owner_->onStartStreaming(this);
}

void MediaProcessor::stopChains() {
  audio_.request_stop();
  video_.request_stop();
  changed_.notify_all();
  renderer_.stop();
  if (audio_.joinable()) audio_.join();
  if (video_.joinable()) video_.join();
  std::lock_guard sinkLock(sinkMutex_);
  VideoSink* sink;
  {
    std::lock_guard lock(mutex_);
    sink = sink_;
  }
  if (sink) sink->clear();
}

void MediaProcessor::chainEnded(bool audio) {
  std::lock_guard lock(mutex_);
  (audio ? audioDone_ : videoDone_) = true;
  changed_.notify_all();
}

void MediaProcessor::audioChain(std::stop_token stop) {
  const TrackInfo& track = *source_->audioTrack();
  DecoderPtr decoder = makeDecoder(track);
  std::vector<std::uint8_t> pcm(192000 * 2);  // a second of 48 kHz stereo, twice over
  bool started = false;
  SamplePtr sample;
  while (decoder && source_->next(TrackType::Audio, sample, stop)) {
    bool key = false;
    const int used = decoder->decode(sample->data.data(), static_cast<int>(sample->data.size()), pcm.data(),
                                     static_cast<int>(pcm.size()), &key, false);
    if (used < 0) break;  // a codec error ends the audio; the video goes on by the wall clock
    DecoderOutput f;
    decoder->getFormat(f);
    if (f.decodedBytes <= 0) continue;
    // The file time of a sound: its sample time is where the sample ends.
    const double clock = track.clock > 0 ? track.clock : f.sampleRate;
    const double frameSeconds = f.decodedBytes / (2.0 * f.channels * f.sampleRate);
    const double soundStart = std::max(0.0, sample->time / clock - frameSeconds);
    if (!started) started = renderer_.start(f.sampleRate, f.channels, soundStart);
    // Without a sound output the sound keeps its time on the wall clock, as the pictures do.
    if (renderer_.failed() && !waitUntil(soundStart, stop)) break;
    // What is heard lags what is decoded by the queues on the way out: the owner learns both.
    presented_ = clockNow();
    {
      std::lock_guard lock(mutex_);
      if (owner_) owner_->onSample(this, 1, pcm.data(), f.decodedBytes, sample->time);
    }
    scale(pcm.data(), f.decodedBytes, muted_ ? 0 : volume_.load());
    if (!renderer_.write(pcm.data(), static_cast<std::size_t>(f.decodedBytes), stop)) break;
  }
  if (stop.stop_requested()) return;
  renderer_.endOfStream();
  renderer_.waitFinished(stop);
  if (!stop.stop_requested()) chainEnded(true);
}

double MediaProcessor::clockNow() {
  const bool hasAudio = source_->audioTrack() != nullptr;
  std::unique_lock lock(mutex_);
  const bool audioLive = hasAudio && !audioDone_;
  lock.unlock();
  if (audioLive && !renderer_.failed()) {
    const double p = renderer_.position();
    if (p >= 0 || !renderer_.finished()) return p;
  }
  lock.lock();
  if (!wallStarted_) return -1;
  const auto now = paused_ ? pausedAt_ : SteadyClock::now();
  return std::chrono::duration<double>(now - wallZero_).count();
}

bool MediaProcessor::waitUntil(double seconds, std::stop_token stop) {
  std::stop_callback wake(stop, [this] { changed_.notify_all(); });
  for (;;) {
    if (stop.stop_requested()) return false;
    double now = clockNow();
    if (now < 0) {
      std::unique_lock lock(mutex_);
      // No clock yet: without sound (or once the sound cannot play) the first picture starts the
      // wall clock; with sound, wait for the renderer to begin.
      if (!source_->audioTrack() || audioDone_ || renderer_.failed()) {
        if (!wallStarted_) {
          wallStarted_ = true;
          // Sound that failed hands over where it was heard last (the sound chain, ahead of it,
          // must not set the time); otherwise the first to ask starts the clock at its time.
          const double from = source_->audioTrack() && renderer_.failed() && !audioDone_ ? renderer_.failedAt() : seconds;
          wallZero_ = SteadyClock::now() - std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(from));
          pausedAt_ = SteadyClock::now();
        }
        continue;
      }
      changed_.wait_for(lock, std::chrono::milliseconds(10));
      continue;
    }
    if (now >= seconds - 0.002) return true;
    std::unique_lock lock(mutex_);
    const auto wait = std::chrono::duration<double>(std::min(seconds - now, 0.1));
    if (paused_)
      changed_.wait(lock, [&] { return !paused_ || stop.stop_requested(); });
    else
      changed_.wait_for(lock, wait);
  }
}

void MediaProcessor::videoChain(std::stop_token stop) {
  const TrackInfo& track = *source_->videoTrack();
  DecoderPtr decoder = makeDecoder(track);
  std::vector<std::uint8_t> picture(kMaxPictureBytes);
  std::deque<std::uint64_t> times;  // input times waiting for their pictures, oldest first
  const double clock = track.clock > 0 ? track.clock : 90000;
  bool keySeen = false;
  int width = 0, height = 0, orientation = -1;
  VideoSink* formatSink = nullptr;  // the sink that last heard the format
  auto present = [&](int bytes) {
    DecoderOutput f;
    decoder->getFormat(f);
    const std::uint64_t time = times.empty() ? 0 : times.front();
    if (!times.empty()) times.pop_front();
    if (!keySeen && f.frameType != kFrameI) return true;  // nothing shows before the first key frame
    keySeen = true;
    if (f.width != width || f.height != height || f.orientation != orientation) {
      width = f.width, height = f.height, orientation = f.orientation;
      formatSink = nullptr;  // every sink hears of the new format
    }
    if (!waitUntil(time / clock, stop)) return false;
    {
      // The sink is called under sinkMutex_: once setVideoSink returns, the old sink is not in use.
      std::lock_guard sinkLock(sinkMutex_);
      std::unique_lock lock(mutex_);
      VideoSink* sink = sink_;
      lock.unlock();
      if (sink && sink != formatSink) {
        sink->setFormat(width, height, 32, rotationForOrientation(orientation));
        formatSink = sink;
      }
      if (sink) sink->drawFrame(picture.data(), width, height, static_cast<std::uint64_t>(time / clock * 90000));
    }
    ++framesRendered_;
    std::unique_lock lock(mutex_);
    if (owner_) owner_->onSample(this, 2, picture.data(), bytes, time);
    return true;
  };
  SamplePtr sample;
  bool ok = decoder != nullptr;
  while (ok && source_->next(TrackType::Video, sample, stop)) {
    bool key = false;
    const int n = decoder->decode(sample->data.data(), static_cast<int>(sample->data.size()), picture.data(),
                                  static_cast<int>(picture.size()), &key, true);
    DecoderOutput f;
    decoder->getFormat(f);
    if (f.frameType != kFrameSps && f.frameType != kFramePps) times.push_back(sample->time);
    if (n < 0) {
      if (!times.empty()) times.pop_back();  // a broken picture: skip it, keep going
      continue;
    }
    if (n > 0) ok = present(n);
  }
  // Pictures still inside the decoder.
  for (int n = 1; ok && decoder && n > 0 && !stop.stop_requested();) {
    bool key = false;
    n = decoder->decode(nullptr, 0, picture.data(), static_cast<int>(picture.size()), &key, true);
    if (n > 0) ok = present(n);
  }
  if (!stop.stop_requested()) chainEnded(false);
}

void MediaProcessor::watch(std::stop_token stop) {
  std::stop_callback wake(stop, [this] {
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return (audioDone_ && videoDone_) || stop.stop_requested(); });
  if (stop.stop_requested()) return;
  stopped_ = true;
  MediaEvent* owner = owner_;
  lock.unlock();
  if (owner) owner->onStopped(this);
}

int FilePlayer::open(const std::string& path) {
  auto source = std::make_shared<FileSource>();
  if (source->load(path) < 0) return -1;
  return openSource(std::move(source));
}

int FilePlayer::seek(double seconds) {
  if (stopped_ || paused_ || !source_) return -1;
  stopChains();
  source_->seekTo(seconds);
  startChains();
  return 0;
}

}  // namespace media
