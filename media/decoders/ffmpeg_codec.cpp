#include "media/decoders/ffmpeg_codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>

namespace media {

int FfmpegCodec::make(int codecId) {
  const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(codecId));
  if (!codec) return -1;
  context = avcodec_alloc_context3(codec);
  frame = av_frame_alloc();
  packet = av_packet_alloc();
  return context && frame && packet ? 0 : -2;
}

void FfmpegCodec::release() {
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
}

int FfmpegCodec::send(const std::uint8_t* prefix, std::size_t prefixLength, const std::uint8_t* input,
                      std::size_t length) {
  av_packet_unref(packet);
  if (prefixLength + length > 256u << 20 || av_new_packet(packet, static_cast<int>(prefixLength + length)) < 0)
    return AVERROR(ENOMEM);
  if (prefixLength) std::memcpy(packet->data, prefix, prefixLength);
  if (length) std::memcpy(packet->data + prefixLength, input, length);
  return avcodec_send_packet(context, packet);
}

bool FfmpegCodec::setExtradata(const std::uint8_t* bytes, std::size_t length) {
  av_freep(&context->extradata);
  context->extradata = static_cast<std::uint8_t*>(av_mallocz(length + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!context->extradata) return false;
  std::memcpy(context->extradata, bytes, length);
  context->extradata_size = static_cast<int>(length);
  return true;
}

}  // namespace media
