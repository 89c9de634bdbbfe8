/*
 * Decodes one audio stream through a loaded FFmpeg, which reads bytes from a ByteSource by way of
 * a custom AVIO context whose callbacks keep their own byte position. open() builds the format and
 * codec contexts, then decodes until converted frames exist, so a file with no playable audio
 * fails before it starts. read() hands out interleaved stereo floats from pending_, calling
 * decodeMore() to pull packets and frames, which convertAppend() resamples and appends. seek()
 * moves the demuxer, resets the codec and resampler, and makes read() drop output before the
 * target frame.
 */
#include "audio/soundlib/decoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "audio/soundlib/errors.h"
#include "media/avlib/av_runtime.h"

namespace soundlib {
namespace {
constexpr int kIoBufferSize = 64 * 1024;
// One tick per output frame, so av_rescale_q turns stream timestamps straight into 44.1 kHz frame
// counts.
const AVRational kOutputTimeBase{1, static_cast<int>(kSampleRate)};
}  // namespace

Decoder::~Decoder() {
  if (!av_) return;  // FFmpeg was not loaded: nothing of it was made
  av_->swr_free(&swr_);
  av_->av_frame_free(&frame_);
  av_->av_packet_free(&packet_);
  av_->avcodec_free_context(&codec_);
  if (format_) av_->avformat_close_input(&format_);
  if (io_) {
    // FFmpeg may replace the AVIO buffer while reading, so it is freed through io_ rather than the
    // pointer open() allocated.
    av_->av_freep(&io_->buffer);
    av_->avio_context_free(&io_);
  }
}

// A negative source result becomes AVERROR_EXIT so FFmpeg gives up instead of retrying; zero means
// end of file.
int Decoder::ioRead(void* opaque, std::uint8_t* buf, int size) {
  auto* self = static_cast<Decoder*>(opaque);
  int n = self->source_->readAt(self->position_, buf, size);
  if (n < 0) return AVERROR_EXIT;
  if (n == 0) return AVERROR_EOF;
  self->position_ += static_cast<std::uint64_t>(n);
  return n;
}

// Example: at position 1000, SEEK_CUR with offset -200 moves to 800, while offset -2000 gives -1
// and leaves the position as it was. An unknown size (negative) fails both AVSEEK_SIZE and
// SEEK_END.
std::int64_t Decoder::ioSeek(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<Decoder*>(opaque);
  const std::int64_t size = self->source_->size();
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return size >= 0 ? size : -1;
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += static_cast<std::int64_t>(self->position_);
      break;
    case SEEK_END:
      if (size < 0) return -1;
      offset += size;
      break;
    default:
      return -1;
  }
  if (offset < 0) return -1;
  self->position_ = static_cast<std::uint64_t>(offset);
  return offset;
}

std::unique_ptr<Decoder> Decoder::open(ByteSource& source, int* error) {
  auto d = std::unique_ptr<Decoder>(new Decoder);
  d->source_ = &source;
  // Returning null drops d, whose destructor frees whatever was already made.
  auto fail = [&](int code) {
    if (error) *error = code;
    return nullptr;
  };
  // Waits for a load under way; a missing FFmpeg (logged once by the loader) fails every song the
  // way a missing codec does.
  d->av_ = media::avlib::functions();
  if (!d->av_) return fail(kErrorCodec);
  static std::once_flag quiet;
  const media::avlib::AvFunctions* av = d->av_;
  std::call_once(quiet, [av] {
    av->av_log_set_level(AV_LOG_ERROR);
  });  // warnings of damaged frames are not ours to print
  auto* buffer = static_cast<std::uint8_t*>(av->av_malloc(kIoBufferSize));
  if (!buffer) return fail(kErrorMemory);
  // Write flag 0 makes the context read-only; d.get() is the opaque pointer the callbacks cast
  // back.
  d->io_ =
      av->avio_alloc_context(buffer, kIoBufferSize, 0, d.get(), &Decoder::ioRead, nullptr, &Decoder::ioSeek);
  if (!d->io_) {
    // The context was not made, so the buffer is still ours to free.
    av->av_free(buffer);
    return fail(kErrorMemory);
  }
  // A pushed stream is read forward only until it exists: demuxers that would look at the end of the file
  // (tags, trailing chunks) must not wait for the whole download.
  d->io_->seekable = source.seekable() ? AVIO_SEEKABLE_NORMAL : 0;
  d->format_ = av->avformat_alloc_context();
  if (!d->format_) return fail(kErrorMemory);
  d->format_->pb = d->io_;
  // With custom IO, closing the format leaves io_ alone; the destructor frees it itself.
  d->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Small probes keep the time to the first sample short on streamed songs.
  d->format_->probesize = 64 * 1024;
  d->format_->max_analyze_duration = AV_TIME_BASE / 2;
  if (av->avformat_open_input(&d->format_, nullptr, nullptr, nullptr) < 0) {
    d->format_ = nullptr;  // freed by avformat_open_input on failure
    // An aborted source is reported as an open failure rather than as a bad format.
    return fail(source.aborted() ? kErrorFileOpen : kErrorFileFormat);
  }
  if (av->avformat_find_stream_info(d->format_, nullptr) < 0) return fail(kErrorFileFormat);
  d->streamIndex_ = av->av_find_best_stream(d->format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (d->streamIndex_ < 0) return fail(kErrorNotAudio);
  AVStream* st = d->format_->streams[d->streamIndex_];
  const AVCodec* codec = av->avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return fail(kErrorCodec);
  d->codec_ = av->avcodec_alloc_context3(codec);
  if (!d->codec_ || av->avcodec_parameters_to_context(d->codec_, st->codecpar) < 0) return fail(kErrorMemory);
  if (av->avcodec_open2(d->codec_, codec, nullptr) < 0) return fail(kErrorCodec);
  d->frame_ = av->av_frame_alloc();
  d->packet_ = av->av_packet_alloc();
  if (!d->frame_ || !d->packet_) return fail(kErrorMemory);
  // The stream duration is preferred; the container's is in AV_TIME_BASE units, so 2,000,000
  // becomes 88,200 frames. Neither known leaves -1.
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    d->lengthFrames_ = av->av_rescale_q(st->duration, st->time_base, kOutputTimeBase);
  } else if (d->format_->duration != AV_NOPTS_VALUE && d->format_->duration > 0) {
    d->lengthFrames_ = av->av_rescale_q(d->format_->duration, AV_TIME_BASE_Q, kOutputTimeBase);
  }
  // A file that opens but holds no audio (a bare tag, an empty data chunk, frames that all fail to
  // decode) would start, play nothing and end at once, counted as a played song. It fails here, as a
  // file of unknown format does. The first frames stay pending for the first read.
  int primed = 1;
  // decodeMore() can return 1 with nothing appended (the resampler holding samples back), so it is
  // retried until frames exist, the input ends or fails, or 64 rounds pass.
  for (int round = 0; primed > 0 && d->pending_.empty() && round < 64; ++round) primed = d->decodeMore();
  if (d->pending_.empty()) return fail(source.aborted() ? kErrorFileOpen : kErrorFileFormat);
  return d;
}

void Decoder::allowSeeking() {
  if (!io_ || !source_->seekable()) return;
  io_->seekable = AVIO_SEEKABLE_NORMAL;
  // The read procedure may have run dry while the stream was created; pushed bytes follow.
  io_->eof_reached = 0;
  io_->error = 0;
}

int Decoder::decodeMore() {
  for (;;) {
    int ret = av_->avcodec_receive_frame(codec_, frame_);
    if (ret == 0) {
      const int inChannels = frame_->ch_layout.nb_channels;
      if (!swr_) {
        AVChannelLayout out;
        // Two or more input channels become stereo, one becomes mono, which convertAppend()
        // duplicates.
        av_->av_channel_layout_default(&out, inChannels >= 2 ? 2 : 1);
        if (av_->swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_FLT, kSampleRate, &frame_->ch_layout,
                                     static_cast<AVSampleFormat>(frame_->format), frame_->sample_rate, 0,
                                     nullptr) < 0 ||
            av_->swr_init(swr_) < 0) {
          av_->av_frame_unref(frame_);
          return -1;
        }
        outChannels_ = out.nb_channels;
        // The resampler is freed at each seek, so this runs on the first frame after one. Example:
        // a seek to 44,100 whose first frame starts at 43,000 sets nextFrame_ so read() drops
        // 1,100 frames.
        if (skipUntil_ >= 0 && pending_.empty()) {
          std::int64_t ts = frame_->best_effort_timestamp;
          AVStream* st = format_->streams[streamIndex_];
          if (ts != AV_NOPTS_VALUE) {
            if (st->start_time != AV_NOPTS_VALUE) ts -= st->start_time;
            nextFrame_ = av_->av_rescale_q(ts, st->time_base, kOutputTimeBase);
          } else {
            // Without a timestamp the frame is taken to start at the target, so nothing is
            // dropped.
            nextFrame_ = skipUntil_;
          }
        }
      }
      // An upper bound that includes the samples the resampler still holds.
      const int maxOut = av_->swr_get_out_samples(swr_, frame_->nb_samples);
      convertAppend(const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples, maxOut);
      av_->av_frame_unref(frame_);
      return 1;
    }
    if (ret == AVERROR_EOF) {
      // Once the codec is drained, the resampler's held tail is flushed once, with no input.
      if (!flushed_ && swr_) {
        flushed_ = true;
        const int maxOut = av_->swr_get_out_samples(swr_, 0);
        if (maxOut > 0 && convertAppend(nullptr, 0, maxOut) > 0) return 1;
      }
      return 0;
    }
    if (ret != AVERROR(EAGAIN)) return -1;
    // The null packet was already sent; there is nothing more to feed.
    if (inputEnded_) return 0;
    ret = av_->av_read_frame(format_, packet_);
    if (ret < 0) {
      // An aborted source is a failure, any other read error the end of input, which drains the
      // codec with a null packet.
      if (source_->aborted()) return -1;
      inputEnded_ = true;
      av_->avcodec_send_packet(codec_, nullptr);
      continue;
    }
    if (packet_->stream_index == streamIndex_)
      av_->avcodec_send_packet(codec_, packet_);  // bad packets are skipped
    // Packets of other streams are released unused.
    av_->av_packet_unref(packet_);
  }
}

int Decoder::convertAppend(const std::uint8_t** input, int inFrames, int maxOut) {
  if (maxOut <= 0) return 0;
  convertBuffer_.resize(static_cast<size_t>(maxOut) * outChannels_);
  auto* out = reinterpret_cast<std::uint8_t*>(convertBuffer_.data());
  int got = av_->swr_convert(swr_, &out, maxOut, input, inFrames);
  if (got <= 0) return 0;
  // Compact what was handed out already, then append as stereo.
  if (pendingOffset_ > 0) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingOffset_));
    pendingOffset_ = 0;
  }
  const size_t at = pending_.size();
  pending_.resize(at + static_cast<size_t>(got) * kChannels);
  float* dst = pending_.data() + at;
  if (outChannels_ == 2) {
    std::memcpy(dst, convertBuffer_.data(), static_cast<size_t>(got) * 2 * sizeof(float));
  } else {
    for (int i = 0; i < got; ++i) dst[2 * i] = dst[2 * i + 1] = convertBuffer_[static_cast<size_t>(i)];
  }
  return got;
}

// Example: skipUntil_ 1000, nextFrame_ 900 and 300 frames pending: 100 are dropped, then the rest
// can be copied.
int Decoder::read(float* out, int frames) {
  int written = 0;
  while (written < frames) {
    const size_t availFloats = pending_.size() - pendingOffset_;
    if (availFloats > 0) {
      std::int64_t avail = static_cast<std::int64_t>(availFloats / kChannels);
      if (skipUntil_ >= 0) {
        std::int64_t drop = std::min(avail, skipUntil_ - nextFrame_);
        if (drop > 0) {
          pendingOffset_ += static_cast<size_t>(drop) * kChannels;
          nextFrame_ += drop;
          continue;
        }
        // The target is reached; later frames are handed out as they come.
        skipUntil_ = -1;
      }
      const int n = static_cast<int>(std::min<std::int64_t>(avail, frames - written));
      std::memcpy(out + static_cast<size_t>(written) * kChannels, pending_.data() + pendingOffset_,
                  static_cast<size_t>(n) * kChannels * sizeof(float));
      pendingOffset_ += static_cast<size_t>(n) * kChannels;
      nextFrame_ += n;
      written += n;
      // A drained buffer is reset so the next append needs no erase.
      if (pendingOffset_ == pending_.size()) {
        pending_.clear();
        pendingOffset_ = 0;
      }
      continue;
    }
    int r = decodeMore();
    if (r == 0) break;
    // Frames already copied are returned; the failure shows on the next call.
    if (r < 0) return written ? written : -1;
  }
  return written;
}

bool Decoder::seek(std::int64_t frame) {
  AVStream* st = format_->streams[streamIndex_];
  // Example: frame 44,100 in a 1/1000 time base is 1,000, plus the stream's start time.
  std::int64_t ts = av_->av_rescale_q(frame, kOutputTimeBase, st->time_base);
  if (st->start_time != AV_NOPTS_VALUE) ts += st->start_time;
  // A read that hit the end set these flags; without clearing them, seeking back would read
  // nothing.
  io_->eof_reached = 0;
  io_->error = 0;
  // The largest allowed timestamp is the target, so the demuxer lands at or before it and read()
  // drops the difference.
  int ret = av_->avformat_seek_file(format_, streamIndex_, INT64_MIN, ts, ts, 0);
  if (ret < 0) ret = av_->av_seek_frame(format_, streamIndex_, ts, AVSEEK_FLAG_BACKWARD);
  // Only for frame 0: a byte seek to the start is the last resort.
  if (ret < 0 && frame == 0) ret = av_->av_seek_frame(format_, streamIndex_, ts, AVSEEK_FLAG_BYTE);
  av_->avcodec_flush_buffers(codec_);
  // The resampler is freed so old samples are not mixed in and the next frame's timestamp sets
  // nextFrame_ again.
  av_->swr_free(&swr_);
  pending_.clear();
  pendingOffset_ = 0;
  inputEnded_ = false;
  flushed_ = false;
  // The decode state is reset even when every seek call failed; only the return value tells.
  skipUntil_ = frame;
  nextFrame_ = frame;
  return ret >= 0;
}

}  // namespace soundlib
