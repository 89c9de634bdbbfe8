/*
 * Holds the libavcodec context, frame and packet of one decoder; make creates all three and
 * release frees them together. Every call goes through the loaded function table. send copies an
 * optional prefix and the input into one new packet. This is how parameter sets held back by the
 * video decoder reach libavcodec in front of a picture.
 */
#include "media/decoders/ffmpeg_codec.h"

#include <cstring>

#include "media/avlib/av_runtime.h"

namespace media {

int FfmpegCodec::make(int codecId) {
  api = avlib::functions();
  if (!api) return -3;
  const AVCodec* codec = api->avcodec_find_decoder(static_cast<AVCodecID>(codecId));
  if (!codec) return -1;
  context = api->avcodec_alloc_context3(codec);
  frame = api->av_frame_alloc();
  packet = api->av_packet_alloc();
  // Objects made before a failure stay in place for release to free.
  return context && frame && packet ? 0 : -2;
}

void FfmpegCodec::release() {
  if (!api) return;  // nothing was made
  api->av_packet_free(&packet);
  api->av_frame_free(&frame);
  api->avcodec_free_context(&context);
}

int FfmpegCodec::send(const std::uint8_t* prefix, std::size_t prefixLength, const std::uint8_t* input,
                      std::size_t length) {
  api->av_packet_unref(packet);
  // Inputs over 256 MiB (268435456 bytes) are refused as ENOMEM before anything is allocated.
  if (prefixLength + length > 256u << 20 ||
      api->av_new_packet(packet, static_cast<int>(prefixLength + length)) < 0)
    return AVERROR(ENOMEM);
  if (prefixLength) std::memcpy(packet->data, prefix, prefixLength);
  if (length) std::memcpy(packet->data + prefixLength, input, length);
  return api->avcodec_send_packet(context, packet);
}

bool FfmpegCodec::setExtradata(const std::uint8_t* bytes, std::size_t length) {
  api->av_freep(&context->extradata);
  // Zeroed padding after the copy lets libavcodec read a little past the end.
  context->extradata = static_cast<std::uint8_t*>(api->av_mallocz(length + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!context->extradata) return false;
  std::memcpy(context->extradata, bytes, length);
  context->extradata_size = static_cast<int>(length);
  return true;
}

}  // namespace media
