#pragma once
// Owners of the libavformat / libavcodec objects the encoders use, so every early return frees
// what was made.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <unistd.h>

#include <string>

namespace service {

inline std::string avError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Files are written under this name and renamed into place, so a reader never sees half a file.
inline std::string temporaryName(const std::string& path) { return path + ".tmp" + std::to_string(::getpid()); }

struct FormatContext {
  AVFormatContext* ctx = nullptr;
  ~FormatContext() {
    if (!ctx) return;
    if (ctx->pb) avio_closep(&ctx->pb);
    avformat_free_context(ctx);
  }
};

struct CodecContext {
  AVCodecContext* ctx = nullptr;
  ~CodecContext() { avcodec_free_context(&ctx); }
};

struct Frame {
  AVFrame* frame = av_frame_alloc();
  ~Frame() { av_frame_free(&frame); }
};

struct Packet {
  AVPacket* packet = av_packet_alloc();
  ~Packet() { av_packet_free(&packet); }
};

// Writes every packet the encoder has ready into `stream` of `format`.
bool drainEncoder(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, AVPacket* packet,
                  std::string& error);

}  // namespace service
