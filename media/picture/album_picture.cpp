#include "media/picture/album_picture.h"

#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace media {
namespace {

// Pictures larger than this many pixels are not decoded (a hostile header could ask for gigabytes).
constexpr std::int64_t kMaxPixels = 8192LL * 8192;

AVCodecID codecOf(const std::uint8_t* b, std::size_t n) {
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return AV_CODEC_ID_MJPEG;
  if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return AV_CODEC_ID_PNG;
  if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) return AV_CODEC_ID_GIF;
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') return AV_CODEC_ID_BMP;
  return AV_CODEC_ID_NONE;
}

struct CodecContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

}  // namespace

bool decodeAlbumPicture(const std::uint8_t* bytes, std::size_t size, PlayPicture& image, std::uint32_t& color) {
  AVCodecID id = codecOf(bytes, size);
  if (id == AV_CODEC_ID_NONE || size > 64u * 1024 * 1024) return false;
  av_log_set_level(AV_LOG_QUIET);
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec) return false;
  std::unique_ptr<AVCodecContext, CodecContextDeleter> ctx(avcodec_alloc_context3(codec));
  if (!ctx) return false;
  ctx->max_pixels = kMaxPixels;
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return false;

  std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
  if (!packet || av_new_packet(packet.get(), static_cast<int>(size)) < 0) return false;
  std::memcpy(packet->data, bytes, size);
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  if (!frame || avcodec_send_packet(ctx.get(), packet.get()) < 0) return false;
  avcodec_send_packet(ctx.get(), nullptr);
  if (avcodec_receive_frame(ctx.get(), frame.get()) < 0) return false;
  if (frame->width <= 0 || frame->height <= 0) return false;

  constexpr int w = PlayItem::kSongImageWidth, h = PlayItem::kSongImageHeight;
  std::unique_ptr<SwsContext, SwsDeleter> sws(sws_getContext(frame->width, frame->height,
                                                              static_cast<AVPixelFormat>(frame->format), w, h,
                                                              AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!sws) return false;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
  std::uint8_t* dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {w * 4, 0, 0, 0};
  if (sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride) != h) return false;

  std::uint64_t sum[3] = {0, 0, 0};
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    sum[0] += pixels[i];      // B
    sum[1] += pixels[i + 1];  // G
    sum[2] += pixels[i + 2];  // R
  }
  const std::uint64_t n = static_cast<std::uint64_t>(w) * h;
  color = static_cast<std::uint32_t>((sum[2] / n) | ((sum[1] / n) << 8) | ((sum[0] / n) << 16));
  image.width = w;
  image.height = h;
  image.pixels = std::move(pixels);
  return true;
}

}  // namespace media
