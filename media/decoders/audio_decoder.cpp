/*
 * Wraps one FFmpeg audio decoder per codec and turns its frames into interleaved signed 16-bit PCM
 * in the caller's buffer. The constructor seeds format_ with a default rate and channel count.
 * configure overrides them from the container and opens the codec. Each decode sends one packet,
 * then takeFrames drains every frame that is ready. takeFrames keeps one libswresample converter
 * that matches the last frame's rate, channel count and sample format, and rebuilds it on any
 * change. It also updates format_, so getFormat reports what the PCM really is. configure fails
 * before init and once the codec is open, and decode fails until configure has opened it.
 */
#include "media/decoders/audio_decoder.h"

#include <cstdio>
#include <cstring>

#include "media/avlib/av_runtime.h"

namespace media {

FfmpegAudioDecoder::FfmpegAudioDecoder(int codecId, std::int32_t defaultRate, std::int32_t defaultChannels)
    : codecId_(codecId) {
  format_.sampleRate = defaultRate;
  format_.channels = defaultChannels;
  format_.bitsPerSample = 16;
  // Two bytes per sample, so the default 44100 Hz stereo gives 176400 bytes per second until the
  // stream says otherwise.
  format_.byteRate = defaultRate * defaultChannels * 2;
}

FfmpegAudioDecoder::~FfmpegAudioDecoder() {
  // close runs here too, so a decoder deleted without releaseDecoder still frees its FFmpeg
  // objects.
  close();
}

CFAACDec::CFAACDec() : FfmpegAudioDecoder(AV_CODEC_ID_AAC, 44100, 2) {}
CFMP3Dec::CFMP3Dec() : FfmpegAudioDecoder(AV_CODEC_ID_MP3, 44100, 2) {}
CFOPUSDec::CFOPUSDec() : FfmpegAudioDecoder(AV_CODEC_ID_OPUS, 48000, 2) {}

int FfmpegAudioDecoder::init() {
  // make's distinct negative codes all collapse to -1 here.
  return av_.make(codecId_) < 0 ? -1 : 0;
}

int FfmpegAudioDecoder::configure(const CodecConfig& config, const DecoderInput& input) {
  // Needs the context that init made, and refuses a second configure once the codec is open.
  if (!av_.context || opened_) return -1;
  format_.kept[0] = input.useConfig;
  format_.kept[1] = input.reserved[0];
  if (input.rateOrWidth > 0) format_.sampleRate = input.rateOrWidth;
  // A channel count outside 1..8 keeps the default, the same limit takeFrames applies to decoded
  // frames.
  if (input.channelsOrHeight > 0 && input.channelsOrHeight <= 8) format_.channels = input.channelsOrHeight;
  av_.context->sample_rate = format_.sampleRate;
  // libavcodec takes the channel count as the default layout for that many channels.
  av_.api->av_channel_layout_default(&av_.context->ch_layout, format_.channels);
  // The stream's own configuration (AAC's AudioSpecificConfig, another codec's raw configuration)
  // tells the decoder more than the container's summary; raw AAC cannot be decoded without it.
  for (const auto& item : config.items()) {
    // Only the first AAC or raw configuration item is used; items of other types are passed over.
    if (item.type != CodecConfig::AacConfig && item.type != CodecConfig::RawConfig) continue;
    if (!av_.setExtradata(item.bytes.data(), item.bytes.size())) return -1;
    break;
  }
  if (av_.api->avcodec_open2(av_.context, av_.context->codec, nullptr) < 0) return -1;
  opened_ = true;
  format_.byteRate = format_.sampleRate * format_.channels * 2;
  return 0;
}

int FfmpegAudioDecoder::getFormat(DecoderOutput& out) {
  out = format_;
  return 0;
}

int FfmpegAudioDecoder::takeFrames(std::uint8_t* output, int capacity) {
  int written = 0;
  for (;;) {
    const int rc = av_.api->avcodec_receive_frame(av_.context, av_.frame);
    // EAGAIN means the decoder wants more input and EOF that it is drained; either ends the loop
    // with the bytes written so far.
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
    if (rc < 0) return -1;
    const int channels = av_.frame->ch_layout.nb_channels;
    // A frame with no channels, more than 8, or no sample rate is released and fails the whole
    // call.
    if (channels <= 0 || channels > 8 || av_.frame->sample_rate <= 0) {
      av_.api->av_frame_unref(av_.frame);
      return -1;
    }
    if (!swr_ || swrRate_ != av_.frame->sample_rate || swrChannels_ != channels ||
        swrFormat_ != av_.frame->format) {
      av_.api->swr_free(&swr_);
      AVChannelLayout layout;
      av_.api->av_channel_layout_default(&layout, channels);
      // Rate and layout are the same on both sides, so only the sample format changes, to
      // interleaved S16.
      if (av_.api->swr_alloc_set_opts2(&swr_, &layout, AV_SAMPLE_FMT_S16, av_.frame->sample_rate, &layout,
                                       static_cast<AVSampleFormat>(av_.frame->format), av_.frame->sample_rate,
                                       0, nullptr) < 0 ||
          av_.api->swr_init(swr_) < 0) {
        av_.api->av_frame_unref(av_.frame);
        return -1;
      }
      // The converter's parameters become the reported format, so getFormat follows the stream
      // rather than the container.
      swrRate_ = av_.frame->sample_rate, swrChannels_ = channels, swrFormat_ = av_.frame->format;
      format_.sampleRate = swrRate_;
      format_.channels = channels;
      format_.byteRate = swrRate_ * channels * 2;
    }
    // Room counts whole samples per channel: with 4096 bytes left and 2 channels, 1024 samples
    // fit.
    const int room = (capacity - written) / (2 * channels);
    std::uint8_t* out = output + written;
    // With no room left nothing is converted, and the frame is still released below.
    const int n = room > 0 ? av_.api->swr_convert(swr_, &out, room,
                                                  const_cast<const std::uint8_t**>(av_.frame->extended_data),
                                                  av_.frame->nb_samples)
                           : 0;
    av_.api->av_frame_unref(av_.frame);
    if (n < 0) return -1;
    // n counts samples per channel, so the bytes written are n × 2 × channels.
    written += n * 2 * channels;
  }
  return written;
}

int FfmpegAudioDecoder::decode(const std::uint8_t* input, int length, std::uint8_t* output, int capacity,
                               bool* keyFrame, bool) {
  // Every audio sample counts as a key frame.
  if (keyFrame) *keyFrame = true;
  // Cleared first, so a call that fails or has nothing to decode reports 0 decoded bytes.
  format_.decodedBytes = 0;
  if (!opened_ || !output || capacity <= 0) return -1;
  // An MP3 buffer smaller than one full frame returns 0 with no input taken.
  if (codecId_ == AV_CODEC_ID_MP3 && capacity < CFMP3Dec::kMinimumOutput) return 0;
  if (!input || length <= 0) return 0;
  const int rc = av_.send(nullptr, 0, input, static_cast<std::size_t>(length));
  // EAGAIN from sending is not a failure; frames already inside the decoder are still collected.
  if (rc < 0 && rc != AVERROR(EAGAIN)) return -1;
  const int written = takeFrames(output, capacity);
  if (written < 0) return -1;
  format_.decodedBytes = written;
  // The whole input counts as taken; the PCM size goes out through getFormat.
  return length;
}

void FfmpegAudioDecoder::flush() {
  if (opened_) av_.api->avcodec_flush_buffers(av_.context);
}

void FfmpegAudioDecoder::close() {
  // opened_ is cleared, so decode fails after close until a new configure.
  if (swr_) av_.api->swr_free(&swr_);
  av_.release();
  opened_ = false;
}

}  // namespace media
