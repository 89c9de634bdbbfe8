#pragma once
// FFmpeg decoding of one audio stream (MP3, MP1, MP2, FLAC, Ogg Vorbis, WAV ...) read through a custom
// AVIOContext over a ByteSource, converted to 44.1 kHz stereo float.
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/soundlib/byte_source.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct SwrContext;
struct AVFrame;
struct AVPacket;

namespace media::avlib {
struct AvFunctions;
}

namespace soundlib {

class Decoder {
public:
  ~Decoder();
  // Opens the container and the codec; `error` receives a library error code on failure.
  static std::unique_ptr<Decoder> open(ByteSource& source, int* error);

  // Decodes up to `frames` frames into `out` (interleaved stereo float). Returns the frames written,
  // 0 at the end of the stream, -1 when the source was aborted or failed.
  int read(float* out, int frames);
  // Moves so that the next read starts at `frame` (44.1 kHz frames from the start).
  bool seek(std::int64_t frame);
  std::int64_t lengthFrames() const { return lengthFrames_; }
  // After the stream is created the source may be seeked (pushed streams are forward-only until then).
  void allowSeeking();

private:
  Decoder() = default;
  int decodeMore();  // fills pending_; 1 ok, 0 end, -1 failure
  int convertAppend(const std::uint8_t** input, int inFrames, int maxOut);

  ByteSource* source_ = nullptr;
  // The loaded FFmpeg every call below goes through; null only in a decoder that failed to open.
  const media::avlib::AvFunctions* av_ = nullptr;
  std::uint64_t position_ = 0;  // of the AVIO callbacks
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int streamIndex_ = -1;
  std::int64_t lengthFrames_ = -1;
  int outChannels_ = 2;
  std::vector<float> convertBuffer_;
  std::vector<float> pending_;  // converted frames not handed out yet
  size_t pendingOffset_ = 0;    // in floats
  std::int64_t nextFrame_ = 0;  // output position of the first pending frame
  std::int64_t skipUntil_ = -1; // after a seek: drop output before this frame
  bool inputEnded_ = false;
  bool flushed_ = false;

  static int ioRead(void* opaque, std::uint8_t* buf, int size);
  static std::int64_t ioSeek(void* opaque, std::int64_t offset, int whence);
};

}  // namespace soundlib
