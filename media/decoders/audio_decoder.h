#pragma once
// AAC, MPEG audio and Opus through FFmpeg's decoders, to interleaved 16-bit PCM at the stream's own
// rate and channel count.
#include "media/decoders/decoder.h"
#include "media/decoders/ffmpeg_codec.h"

struct SwrContext;

namespace media {

class FfmpegAudioDecoder : public ICFDecoder {
public:
  ~FfmpegAudioDecoder() override;
  int init() override;
  int configure(const CodecConfig& config, const DecoderInput& input) override;
  int getFormat(DecoderOutput& out) override;
  int decode(const std::uint8_t* input, int length, std::uint8_t* output, int capacity, bool* keyFrame,
             bool convert) override;
  void flush() override;
  void close() override;

protected:
  FfmpegAudioDecoder(int codecId, std::int32_t defaultRate, std::int32_t defaultChannels);

private:
  int takeFrames(std::uint8_t* output, int capacity);

  const int codecId_;
  FfmpegCodec av_;
  SwrContext* swr_ = nullptr;
  int swrRate_ = 0, swrChannels_ = 0, swrFormat_ = -1;
  bool opened_ = false;
  DecoderOutput format_;
};

class CFAACDec : public FfmpegAudioDecoder {
public:
  CFAACDec();
};

class CFMP3Dec : public FfmpegAudioDecoder {
public:
  CFMP3Dec();
  // One MPEG audio frame of 1152 stereo 16-bit samples.
  static constexpr int kMinimumOutput = 4608;
};

class CFOPUSDec : public FfmpegAudioDecoder {
public:
  CFOPUSDec();
};

}  // namespace media
