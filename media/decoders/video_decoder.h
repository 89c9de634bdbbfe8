#pragma once
// H.264 and Motion JPEG through FFmpeg's decoders. A picture is converted once, by libswscale,
// straight into the caller's buffer as 32-bit BGRX with rows top-down; nothing else copies it.
// H.264 decodes with frame threads, so pictures come out a few inputs late: an empty input at the
// end of the stream collects the ones still inside.
#include <vector>

#include "media/decoders/decoder.h"
#include "media/decoders/ffmpeg_codec.h"

struct SwsContext;

namespace media {

class FfmpegVideoDecoder : public ICFDecoder {
public:
  ~FfmpegVideoDecoder() override;
  int init() override;
  int configure(const CodecConfig& config, const DecoderInput& input) override;
  int getFormat(DecoderOutput& out) override;
  int decode(const std::uint8_t* input, int length, std::uint8_t* output, int capacity, bool* keyFrame,
             bool convert) override;
  void flush() override;
  void close() override;

protected:
  FfmpegVideoDecoder(int codecId, std::int32_t pixelFormat);
  // Called with each non-empty input before it is decoded.
  virtual void inspectInput(const std::uint8_t*, int) {}
  bool open();

  const int codecId_;
  FfmpegCodec av_;
  SwsContext* sws_ = nullptr;
  int swsWidth_ = 0, swsHeight_ = 0, swsFormat_ = -1;
  bool opened_ = false;
  bool draining_ = false;
  // Parameter sets that arrived alone, put in front of the next picture's input: a packet with no
  // picture in it is an error to the decoder.
  std::vector<std::uint8_t> pendingParameters_;
  DecoderOutput format_;
};

class CFH264Dec : public FfmpegVideoDecoder {
public:
  CFH264Dec();

private:
  void inspectInput(const std::uint8_t* input, int length) override;
};

class CFMJPEGDec : public FfmpegVideoDecoder {
public:
  CFMJPEGDec();

private:
  void inspectInput(const std::uint8_t* input, int length) override;
};

}  // namespace media
