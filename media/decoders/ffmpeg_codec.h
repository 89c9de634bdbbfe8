#pragma once
// The libavcodec objects every decoder holds, the FFmpeg they were made by, and the padded copy of
// an input that the decoders need (they read a little past the end of their input).
#include <cstddef>
#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace media {
namespace avlib {
struct AvFunctions;
}

struct FfmpegCodec {
  // Set by make() once FFmpeg is loaded; every call on the objects below goes through it.
  const avlib::AvFunctions* api = nullptr;
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;

  // 0, -1 when FFmpeg has no such decoder, -2 when the objects cannot be made, -3 when FFmpeg
  // cannot be loaded (the loader logged why). Waits for a load under way.
  int make(int codecId);
  void release();
  // Sends `prefix` then `input` as one packet: 0, or FFmpeg's negative result.
  int send(const std::uint8_t* prefix, std::size_t prefixLength, const std::uint8_t* input, std::size_t length);
  // Puts a copy of `bytes` in as the codec's extradata (before opening). False when out of memory.
  bool setExtradata(const std::uint8_t* bytes, std::size_t length);
};

}  // namespace media
