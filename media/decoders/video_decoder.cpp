/*
 * Runs one FFmpeg video decoder per codec and converts each picture with libswscale into the
 * caller's buffer as BGRX. configure records the container's size, gives H.264 parameter sets to
 * libavcodec as Annex B extradata, turns on frame threads for H.264 and opens the codec. decode
 * lets the subclass inspect each input first. H.264 inputs made only of parameter sets are held in
 * pendingParameters_ and sent in front of the next picture. Motion JPEG records the EXIF
 * orientation. Each call takes at most one picture out, and an empty input starts draining so held
 * pictures come out one per call.
 */
#include "media/decoders/video_decoder.h"

#include <cstring>
#include <thread>
#include <vector>

#include "media/avlib/av_runtime.h"
#include "media/decoders/jpeg_orientation.h"

namespace media {

FfmpegVideoDecoder::FfmpegVideoDecoder(int codecId, std::int32_t pixelFormat) : codecId_(codecId) {
  format_.pixelFormat = pixelFormat;
  format_.bitsPerPixel = 32;
}

FfmpegVideoDecoder::~FfmpegVideoDecoder() {
  close();
}

CFH264Dec::CFH264Dec() : FfmpegVideoDecoder(AV_CODEC_ID_H264, kPixelFormatRgb) {}
CFMJPEGDec::CFMJPEGDec() : FfmpegVideoDecoder(AV_CODEC_ID_MJPEG, kPixelFormatJpeg32) {}

int FfmpegVideoDecoder::init() {
  // make's result passes through unchanged, so callers see -1, -2 or -3.
  return av_.make(codecId_);
}

int FfmpegVideoDecoder::configure(const CodecConfig& config, const DecoderInput& input) {
  if (!av_.context || opened_) return -1;
  format_.kept[0] = input.useConfig;
  format_.kept[1] = input.reserved[0];
  if (input.rateOrWidth > 0 && input.channelsOrHeight > 0) {
    format_.width = input.rateOrWidth;
    format_.height = input.channelsOrHeight;
    // Until a picture arrives, decodedBytes is the BGRX size of the container's dimensions: 1920 ×
    // 1080 gives 8294400.
    format_.decodedBytes = format_.width * format_.height * 4;
  }
  // The parameter sets go in as Annex B extradata, the form the samples arrive in.
  std::span<const std::uint8_t> sps, pps;
  if (codecId_ == AV_CODEC_ID_H264 && config.h264ParameterSets(sps, pps)) {
    std::vector<std::uint8_t> annexB;
    for (auto set : {sps, pps}) {
      if (set.empty()) continue;
      // Each parameter set gets a four-byte start code in front.
      annexB.insert(annexB.end(), {0, 0, 0, 1});
      annexB.insert(annexB.end(), set.begin(), set.end());
    }
    if (!av_.setExtradata(annexB.data(), annexB.size())) return -1;
  }
  if (codecId_ == AV_CODEC_ID_H264) {
    // Frame threads keep every core busy on one stream; the pictures come out in order, a few
    // inputs late.
    av_.context->thread_count =
        static_cast<int>(std::min(8u, std::max(2u, std::thread::hardware_concurrency() + 1)));
    av_.context->thread_type = FF_THREAD_FRAME;
  }
  // -2 tells a failed open apart from a call in the wrong state (-1).
  return open() ? 0 : -2;
}

bool FfmpegVideoDecoder::open() {
  if (av_.api->avcodec_open2(av_.context, av_.context->codec, nullptr) < 0) return false;
  opened_ = true;
  return true;
}

int FfmpegVideoDecoder::getFormat(DecoderOutput& out) {
  out = format_;
  return 0;
}

void CFH264Dec::inspectInput(const std::uint8_t* input, int length) {
  // An input made only of parameter sets yields no picture; say which one it began with. Samples
  // whose key frames carry their parameter sets in front are pictures like any other.
  int first = -1;
  // Looks for the three-byte start code 00 00 01; a four-byte code ends in the same three bytes,
  // so it is found as well.
  for (int i = 0; i + 3 < length; ++i) {
    if (input[i] != 0 || input[i + 1] != 0 || input[i + 2] != 1) continue;
    const int type = input[i + 3] & 0x1F;
    // Any NAL unit other than SPS (7) or PPS (8) leaves frameType at kFrameNone, so decode treats
    // the input as a picture.
    if (type != 7 && type != 8) return;
    if (first < 0) first = type;
    // Together with the loop's increment, this skips the start code and the type byte.
    i += 3;
  }
  if (first == 7) format_.frameType = kFrameSps;
  if (first == 8) format_.frameType = kFramePps;
}

void CFMJPEGDec::inspectInput(const std::uint8_t* input, int length) {
  // Refreshed on every non-empty input, and 0 when the picture has no orientation.
  format_.orientation = jpegOrientation(input, static_cast<std::size_t>(length));
}

int FfmpegVideoDecoder::decode(const std::uint8_t* input, int length, std::uint8_t* output, int capacity,
                               bool* keyFrame, bool convert) {
  // Reset first, so an early return reports no key frame and no frame type.
  if (keyFrame) *keyFrame = false;
  format_.frameType = kFrameNone;
  if (!opened_) return -1;
  if (input && length > 0) {
    inspectInput(input, length);
    if (format_.frameType == kFrameSps || format_.frameType == kFramePps) {
      // Held parameter sets are capped at 1 MiB; more fails the call.
      if (pendingParameters_.size() + static_cast<std::size_t>(length) > (1u << 20)) return -1;
      pendingParameters_.insert(pendingParameters_.end(), input, input + length);
      // Nothing is sent yet; these bytes go in front of the next picture's input.
      return 0;
    }
    const int rc = av_.send(pendingParameters_.data(), pendingParameters_.size(), input,
                            static_cast<std::size_t>(length));
    // Cleared whatever send returned.
    pendingParameters_.clear();
    // EOF from send, once draining has begun, reads as no picture.
    if (rc == AVERROR_EOF) return 0;
    if (rc < 0 && rc != AVERROR(EAGAIN)) return -1;
  } else if (!draining_) {
    // The null packet that starts draining goes in only once; later empty inputs just take the
    // next held picture.
    draining_ = true;
    av_.api->avcodec_send_packet(av_.context, nullptr);
  }
  const int rc = av_.api->avcodec_receive_frame(av_.context, av_.frame);
  // EAGAIN means the threaded decoder still holds the picture, and EOF means draining is done;
  // both return 0.
  if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
  if (rc < 0) return -1;
  const int w = av_.frame->width, h = av_.frame->height;
  format_.frameType = av_.frame->pict_type == AV_PICTURE_TYPE_I   ? kFrameI
                      : av_.frame->pict_type == AV_PICTURE_TYPE_B ? kFrameB
                                                               : kFrameP;
  if (av_.frame->key_frame) format_.frameType = kFrameI;
  if (keyFrame) *keyFrame = format_.frameType == kFrameI;
  // The 64-bit product keeps huge dimensions from overflowing the size check; exactly 1920 × 1080
  // still passes.
  if (w <= 0 || h <= 0 || std::int64_t(w) * h * 4 > kMaxPictureBytes) {
    av_.api->av_frame_unref(av_.frame);
    return -1;
  }
  format_.width = w;
  format_.height = h;
  format_.decodedBytes = w * h * 4;
  // Without convert, only format_ is updated and the picture is released, returning 0.
  if (!convert) {
    av_.api->av_frame_unref(av_.frame);
    return 0;
  }
  if (!output || capacity < w * h * 4) {
    av_.api->av_frame_unref(av_.frame);
    return -1;
  }
  // A size or format change makes a new converter.
  if (!sws_ || swsWidth_ != w || swsHeight_ != h || swsFormat_ != av_.frame->format) {
    av_.api->sws_freeContext(sws_);
    // Input and output sizes are equal, so only the pixel format changes. If getContext fails,
    // sws_ stays null and the rows check below returns -1.
    sws_ = av_.api->sws_getContext(w, h, static_cast<AVPixelFormat>(av_.frame->format), w, h, AV_PIX_FMT_BGR0,
                                   SWS_POINT, nullptr, nullptr, nullptr);
    swsWidth_ = w, swsHeight_ = h, swsFormat_ = av_.frame->format;
  }
  std::uint8_t* planes[4] = {output, nullptr, nullptr, nullptr};
  // One packed plane, rows top-down, each exactly w × 4 bytes with no padding.
  int strides[4] = {w * 4, 0, 0, 0};
  const int rows =
      sws_ ? av_.api->sws_scale(sws_, av_.frame->data, av_.frame->linesize, 0, h, planes, strides) : -1;
  av_.api->av_frame_unref(av_.frame);
  // Returns the bytes written (1280 × 720 gives 3686400), but only when every row was converted.
  return rows == h ? w * h * 4 : -1;
}

void FfmpegVideoDecoder::flush() {
  if (!opened_) return;
  av_.api->avcodec_flush_buffers(av_.context);
  // Clearing draining_ lets a later empty input start a new drain after a seek.
  draining_ = false;
  // Held parameter sets are dropped as well.
  pendingParameters_.clear();
}

void FfmpegVideoDecoder::close() {
  if (sws_) av_.api->sws_freeContext(sws_);
  sws_ = nullptr;
  av_.release();
  opened_ = false;
}

}  // namespace media
