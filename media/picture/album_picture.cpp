/*
 * Decodes one still picture, whose kind is told by its leading bytes, then scales it to fixed BGRA
 * sizes and averages its colour. decodeFrame gives the whole input to the FFmpeg decoder as one
 * packet and keeps the first frame, and scaleTo converts it with swscale; the video path first
 * crops the frame's middle to the target shape. Each FFmpeg object is held by a unique_ptr whose
 * deleter frees it through the same function table. Outputs are written only after every step has
 * succeeded.
 */
#include "media/picture/album_picture.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "media/avlib/av_runtime.h"

namespace media {
namespace {

// Pictures larger than this many pixels are not decoded (a hostile header could ask for gigabytes).
constexpr std::int64_t kMaxPixels = 8192LL * 8192;
// Larger input is refused before decoding; the limit also keeps the size within the int that
// av_new_packet takes.
constexpr std::size_t kMaxBytes = 64u * 1024 * 1024;

// Returns AV_CODEC_ID_NONE for input shorter than a signature or not matching one, and decodeFrame
// refuses that.
AVCodecID codecOf(const std::uint8_t* b, std::size_t n) {
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return AV_CODEC_ID_MJPEG;
  if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return AV_CODEC_ID_PNG;
  if (n >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0))
    return AV_CODEC_ID_GIF;
  if (n >= 2 && b[0] == 'B' && b[1] == 'M') return AV_CODEC_ID_BMP;
  return AV_CODEC_ID_NONE;
}

// Each object goes back to the FFmpeg that made it (an empty pointer never calls its deleter).
struct CodecContextDeleter {
  const avlib::AvFunctions* api = nullptr;
  void operator()(AVCodecContext* c) const { api->avcodec_free_context(&c); }
};
struct FrameDeleter {
  const avlib::AvFunctions* api = nullptr;
  void operator()(AVFrame* f) const { api->av_frame_free(&f); }
};
struct PacketDeleter {
  const avlib::AvFunctions* api = nullptr;
  void operator()(AVPacket* p) const { api->av_packet_free(&p); }
};
struct SwsDeleter {
  const avlib::AvFunctions* api = nullptr;
  void operator()(SwsContext* s) const { api->sws_freeContext(s); }
};
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

Frame decodeFrame(const avlib::AvFunctions& av, const std::uint8_t* bytes, std::size_t size) {
  AVCodecID id = codecOf(bytes, size);
  if (id == AV_CODEC_ID_NONE || size > kMaxBytes) return nullptr;
  av.av_log_set_level(AV_LOG_QUIET);
  const AVCodec* codec = av.avcodec_find_decoder(id);
  if (!codec) return nullptr;
  std::unique_ptr<AVCodecContext, CodecContextDeleter> ctx(av.avcodec_alloc_context3(codec),
                                                           CodecContextDeleter{&av});
  if (!ctx) return nullptr;
  // Set before avcodec_open2, so the decoder refuses a picture whose declared dimensions exceed
  // kMaxPixels.
  ctx->max_pixels = kMaxPixels;
  if (av.avcodec_open2(ctx.get(), codec, nullptr) < 0) return nullptr;

  std::unique_ptr<AVPacket, PacketDeleter> packet(av.av_packet_alloc(), PacketDeleter{&av});
  if (!packet || av.av_new_packet(packet.get(), static_cast<int>(size)) < 0) return nullptr;
  std::memcpy(packet->data, bytes, size);
  Frame frame(av.av_frame_alloc(), FrameDeleter{&av});
  if (!frame || av.avcodec_send_packet(ctx.get(), packet.get()) < 0) return nullptr;
  // The null packet drains the decoder, so one that holds back output still delivers its frame;
  // only the first frame is received, for example from an animated GIF.
  av.avcodec_send_packet(ctx.get(), nullptr);
  if (av.avcodec_receive_frame(ctx.get(), frame.get()) < 0) return nullptr;
  if (frame->width <= 0 || frame->height <= 0) return nullptr;
  return frame;
}

// Scales the whole frame to w x h BGRA pixels.
bool scaleTo(const avlib::AvFunctions& av, const AVFrame& frame, int w, int h, PlayPicture& out) {
  std::unique_ptr<SwsContext, SwsDeleter> sws(
      av.sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), w, h,
                        AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr),
      SwsDeleter{&av});
  if (!sws) return false;
  // Tightly packed: 4 bytes per pixel, rows of w * 4 bytes with no padding.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
  std::uint8_t* dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {w * 4, 0, 0, 0};
  // sws_scale returns the height it wrote, so any other count than h leaves out unchanged.
  if (av.sws_scale(sws.get(), frame.data, frame.linesize, 0, frame.height, dst, dstStride) != h) return false;
  out.width = w;
  out.height = h;
  out.pixels = std::move(pixels);
  return true;
}

// The average colour as a COLORREF (0x00BBGGRR).
std::uint32_t averageColor(const PlayPicture& p) {
  std::uint64_t sum[3] = {0, 0, 0};
  // Steps over whole 4-byte pixels only; alpha is ignored.
  for (std::size_t i = 0; i + 3 < p.pixels.size(); i += 4) {
    sum[0] += p.pixels[i];      // B
    sum[1] += p.pixels[i + 1];  // G
    sum[2] += p.pixels[i + 2];  // R
  }
  // At least 1, so an empty picture gives black instead of a division by zero. Example: every
  // pixel with B 10, G 20 and R 30 packs to 0x000A141E.
  const std::uint64_t n = std::max<std::uint64_t>(1, p.pixels.size() / 4);
  return static_cast<std::uint32_t>((sum[2] / n) | ((sum[1] / n) << 8) | ((sum[0] / n) << 16));
}

// Cuts the frame's middle to the aspect w:h, so a square or tall picture fills a wide still
// without being squeezed.
void cropToAspect(const avlib::AvFunctions& av, AVFrame& frame, int w, int h) {
  const std::int64_t fw = frame.width, fh = frame.height;
  // The aspects are compared by 64-bit cross multiplication, with no rounding. Example: a 1000 x
  // 1000 frame cut to 124:70 is relatively taller, so it keeps 1000 * 70 / 124 = 564 rows and
  // drops 218 at the top and 218 at the bottom; an odd remainder goes to the bottom or right.
  if (fw * h > fh * w) {
    const std::int64_t keep = std::max<std::int64_t>(1, fh * w / h);
    frame.crop_left = static_cast<std::size_t>((fw - keep) / 2);
    frame.crop_right = static_cast<std::size_t>(fw - keep - (fw - keep) / 2);
  } else if (fw * h < fh * w) {
    const std::int64_t keep = std::max<std::int64_t>(1, fw * h / w);
    frame.crop_top = static_cast<std::size_t>((fh - keep) / 2);
    frame.crop_bottom = static_cast<std::size_t>(fh - keep - (fh - keep) / 2);
  }
  // A format that cannot be cut exactly is cut as near as it allows; a failure keeps it whole.
  av.av_frame_apply_cropping(&frame, AV_FRAME_CROP_UNALIGNED);
}

}  // namespace

bool decodeAlbumPicture(const std::uint8_t* bytes, std::size_t size, PlayPicture& image,
                        std::uint32_t& color) {
  // Without a function table the call fails and the outputs stay untouched.
  const avlib::AvFunctions* av = avlib::functions();
  if (!av) return false;
  Frame frame = decodeFrame(*av, bytes, size);
  if (!frame) return false;
  PlayPicture scaled;
  if (!scaleTo(*av, *frame, PlayItem::kSongImageWidth, PlayItem::kSongImageHeight, scaled)) return false;
  color = averageColor(scaled);
  image = std::move(scaled);
  return true;
}

bool decodeVideoPicture(const std::uint8_t* bytes, std::size_t size, PlayPicture& still, PlayPicture& thumb,
                        std::uint32_t& color) {
  const avlib::AvFunctions* av = avlib::functions();
  if (!av) return false;
  Frame frame = decodeFrame(*av, bytes, size);
  if (!frame) return false;
  // Cropped once, so the still and the thumbnail show the same part; both scales must succeed
  // before any output is written.
  cropToAspect(*av, *frame, PlayItem::kVideoImageWidth, PlayItem::kVideoImageHeight);
  PlayPicture big, small;
  if (!scaleTo(*av, *frame, PlayItem::kVideoImageWidth, PlayItem::kVideoImageHeight, big) ||
      !scaleTo(*av, *frame, PlayItem::kVideoThumbWidth, PlayItem::kVideoThumbHeight, small))
    return false;
  color = averageColor(big);
  still = std::move(big);
  thumb = std::move(small);
  return true;
}

}  // namespace media
