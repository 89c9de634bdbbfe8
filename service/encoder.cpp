/*
 * Turns a synthesised song recipe into an MP3 or FLAC file, and an RGB image into a PNG or JPEG
 * file, through libavformat and libavcodec. encodeSong opens a muxer and an encoder, then pulls
 * blocks of interleaved float samples from SongSynth and converts them into the encoder's sample
 * layout. After each frame, drainEncoder moves every ready packet into the muxer, and a final null
 * frame flushes the encoder before the trailer is written. encodeImage encodes a single frame and
 * collects its packets in memory. Both write to temporaryName(path) and rename over path only once
 * the output is complete.
 */
#include "service/encoder.h"

#include "service/av_helpers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>

namespace service {

// Pulls packets until the encoder wants more input (EAGAIN) or is fully flushed (EOF); both count
// as success. Timestamps are moved from the codec time base to the stream's time base, which the
// muxer may have adjusted while writing the header.
bool drainEncoder(AVCodecContext* codec, AVFormatContext* format, AVStream* stream, AVPacket* packet,
                  std::string& error) {
  for (;;) {
    int rc = avcodec_receive_packet(codec, packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) {
      error = "encoder: " + avError(rc);
      return false;
    }
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    rc = av_interleaved_write_frame(format, packet);
    if (rc < 0) {
      error = "writing: " + avError(rc);
      return false;
    }
  }
}

bool encodeSong(const std::string& path, AudioFormat format, const SongRecipe& recipe, const AudioTags& tags,
                std::string& error, const std::atomic<bool>* cancel) {
  const bool flac = format == AudioFormat::Flac;
  const std::string tmp = temporaryName(path);
  FormatContext out;
  int rc = avformat_alloc_output_context2(&out.ctx, nullptr, flac ? "flac" : "mp3", tmp.c_str());
  if (rc < 0) {
    error = "no muxer: " + avError(rc);
    return false;
  }
  // The BITEXACT flags on muxer and encoder keep library version strings out of the output, so the
  // same recipe gives the same bytes.
  out.ctx->flags |= AVFMT_FLAG_BITEXACT;
  const AVCodec* codec = flac ? avcodec_find_encoder(AV_CODEC_ID_FLAC) : avcodec_find_encoder_by_name("libmp3lame");
  if (!codec) {
    error = flac ? "no FLAC encoder" : "no MP3 encoder (libmp3lame)";
    return false;
  }
  CodecContext enc;
  enc.ctx = avcodec_alloc_context3(codec);
  enc.ctx->sample_rate = SongSynth::kSampleRate;
  av_channel_layout_default(&enc.ctx->ch_layout, SongSynth::kChannels);
  // FLAC is fed interleaved 16-bit samples and libmp3lame planar floats; the copy loop below
  // writes each layout accordingly.
  enc.ctx->sample_fmt = flac ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
  enc.ctx->time_base = AVRational{1, SongSynth::kSampleRate};
  enc.ctx->flags |= AV_CODEC_FLAG_BITEXACT;
  // Every non-FLAC format other than Mp3_320, Preview included, gets 192000 bit/s.
  if (!flac) enc.ctx->bit_rate = format == AudioFormat::Mp3_320 ? 320000 : 192000;
  // Containers that want global headers get the codec's extradata in the stream parameters instead
  // of in the packets.
  if (out.ctx->oformat->flags & AVFMT_GLOBALHEADER) enc.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  rc = avcodec_open2(enc.ctx, codec, nullptr);
  if (rc < 0) {
    error = "cannot open the encoder: " + avError(rc);
    return false;
  }
  AVStream* stream = avformat_new_stream(out.ctx, nullptr);
  avcodec_parameters_from_context(stream->codecpar, enc.ctx);
  stream->time_base = enc.ctx->time_base;
  av_dict_set(&out.ctx->metadata, "title", tags.title.c_str(), 0);
  av_dict_set(&out.ctx->metadata, "artist", tags.artist.c_str(), 0);
  av_dict_set(&out.ctx->metadata, "album", tags.album.c_str(), 0);
  // A track number of 0 or less writes no track tag at all.
  if (tags.track > 0) av_dict_set(&out.ctx->metadata, "track", std::to_string(tags.track).c_str(), 0);
  rc = avio_open(&out.ctx->pb, tmp.c_str(), AVIO_FLAG_WRITE);
  if (rc >= 0) rc = avformat_write_header(out.ctx, nullptr);
  if (rc < 0) {
    error = "cannot start " + tmp + ": " + avError(rc);
    // avio_open may already have created the temporary file before the header failed, so it is
    // removed here.
    std::remove(tmp.c_str());
    return false;
  }

  SongSynth synth(recipe);
  // Encoders with a fixed frame size report it after avcodec_open2; the others get blocks of 4096
  // sample frames.
  const int frameSize = enc.ctx->frame_size > 0 ? enc.ctx->frame_size : 4096;
  // One block holds frameSize sample frames of kChannels interleaved floats each.
  std::vector<float> block(static_cast<size_t>(frameSize) * SongSynth::kChannels);
  Frame frame;
  Packet packet;
  std::int64_t pts = 0;
  bool ok = true;
  for (;;) {
    if (cancel && cancel->load()) {
      error = "cancelled";
      ok = false;
      break;
    }
    size_t got = synth.render(block.data(), frameSize);
    // render returns how many sample frames it wrote; 0 marks the end of the song.
    if (got == 0) break;
    frame.frame->nb_samples = static_cast<int>(got);
    frame.frame->format = enc.ctx->sample_fmt;
    av_channel_layout_copy(&frame.frame->ch_layout, &enc.ctx->ch_layout);
    frame.frame->sample_rate = enc.ctx->sample_rate;
    // The frame is unreferenced after every send, so its buffer is allocated again for each block
    // with that block's nb_samples.
    if (av_frame_get_buffer(frame.frame, 0) < 0 || av_frame_make_writable(frame.frame) < 0) {
      error = "out of memory";
      ok = false;
      break;
    }
    for (size_t i = 0; i < got; ++i) {
      for (int c = 0; c < SongSynth::kChannels; ++c) {
        float v = block[i * SongSynth::kChannels + c];
        if (flac) {
          // Scales by 32767 and rounds to nearest-even: 0.5 gives 16383.5, which lrint makes
          // 16384.
          reinterpret_cast<int16_t*>(frame.frame->data[0])[i * SongSynth::kChannels + c] =
              static_cast<int16_t>(std::lrint(v * 32767.0f));
        } else {
          reinterpret_cast<float*>(frame.frame->data[c])[i] = v;
        }
      }
    }
    // pts counts samples from the start, matching the 1/sample-rate time base; after two
    // 1152-sample frames the next pts is 2304.
    frame.frame->pts = pts;
    pts += static_cast<std::int64_t>(got);
    rc = avcodec_send_frame(enc.ctx, frame.frame);
    av_frame_unref(frame.frame);
    // When avcodec_send_frame fails, short-circuiting skips the drain and the error names the
    // encoder.
    if (rc < 0 || !drainEncoder(enc.ctx, out.ctx, stream, packet.packet, error)) {
      if (rc < 0) error = "encoder: " + avError(rc);
      ok = false;
      break;
    }
  }
  if (ok) {
    // The null frame puts the encoder into draining mode, so this last drain collects its buffered
    // packets until EOF.
    avcodec_send_frame(enc.ctx, nullptr);
    ok = drainEncoder(enc.ctx, out.ctx, stream, packet.packet, error);
  }
  if (ok && (rc = av_write_trailer(out.ctx)) < 0) {
    error = "trailer: " + avError(rc);
    ok = false;
  }
  // The output is closed on every path after the header, before the temporary file is either
  // renamed or removed.
  avio_closep(&out.ctx->pb);
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    if (ok) error = "cannot rename " + tmp;
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

bool encodeImage(const std::string& path, ImageFormat format, const RgbImage& image, std::string& error) {
  const bool png = format == ImageFormat::Png;
  const AVCodec* codec = avcodec_find_encoder(png ? AV_CODEC_ID_PNG : AV_CODEC_ID_MJPEG);
  if (!codec) {
    error = png ? "no PNG encoder" : "no JPEG encoder";
    return false;
  }
  CodecContext enc;
  enc.ctx = avcodec_alloc_context3(codec);
  enc.ctx->width = image.width;
  enc.ctx->height = image.height;
  // The encoder needs a time base even though only one frame is sent.
  enc.ctx->time_base = AVRational{1, 25};
  // PNG takes packed RGB24 as it is; MJPEG takes full-range 4:2:0 YUV, which the conversion below
  // fills.
  enc.ctx->pix_fmt = png ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUVJ420P;
  enc.ctx->flags |= AV_CODEC_FLAG_BITEXACT;
  if (!png) {
    enc.ctx->flags |= AV_CODEC_FLAG_QSCALE;
    // A fixed quantiser of 3, expressed in lambda units; the frame's quality field below carries
    // the same value.
    enc.ctx->global_quality = FF_QP2LAMBDA * 3;
  }
  int rc = avcodec_open2(enc.ctx, codec, nullptr);
  if (rc < 0) {
    error = "cannot open the image encoder: " + avError(rc);
    return false;
  }
  Frame frame;
  frame.frame->width = image.width;
  frame.frame->height = image.height;
  frame.frame->format = enc.ctx->pix_fmt;
  if (!png) frame.frame->quality = enc.ctx->global_quality;
  if (av_frame_get_buffer(frame.frame, 0) < 0) {
    error = "out of memory";
    return false;
  }
  const auto* px = image.pixels.data();
  if (png) {
    // Rows are copied one by one because linesize may be wider than width*3.
    for (int y = 0; y < image.height; ++y)
      std::copy(px + y * image.width * 3, px + (y + 1) * image.width * 3, frame.frame->data[0] + y * frame.frame->linesize[0]);
  } else {
    // RGB to full-range YCbCr with 2x2 chroma averaging.
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const auto* p = px + (y * image.width + x) * 3;
        // Luma uses the BT.601 weights; pure red (255,0,0) gives lrint(76.245) = 76.
        frame.frame->data[0][y * frame.frame->linesize[0] + x] =
            static_cast<uint8_t>(std::lrint(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]));
      }
    }
    // The chroma planes are half size rounded up, so a 5x3 image gets 3x2 chroma samples.
    for (int y = 0; y < (image.height + 1) / 2; ++y) {
      for (int x = 0; x < (image.width + 1) / 2; ++x) {
        double r = 0, g = 0, b = 0;
        int n = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            // At an odd right or bottom edge the coordinates clamp, so the last column or row is
            // counted twice and n stays 4.
            int sx = std::min(x * 2 + dx, image.width - 1), sy = std::min(y * 2 + dy, image.height - 1);
            const auto* p = px + (sy * image.width + sx) * 3;
            r += p[0], g += p[1], b += p[2], ++n;
          }
        r /= n, g /= n, b /= n;
        // Cb and Cr are centred at 128 and clamped to 0..255 before narrowing.
        frame.frame->data[1][y * frame.frame->linesize[1] + x] =
            static_cast<uint8_t>(std::clamp(std::lrint(128 - 0.168736 * r - 0.331264 * g + 0.5 * b), 0L, 255L));
        frame.frame->data[2][y * frame.frame->linesize[2] + x] =
            static_cast<uint8_t>(std::clamp(std::lrint(128 + 0.5 * r - 0.418688 * g - 0.081312 * b), 0L, 255L));
      }
    }
  }
  frame.frame->pts = 0;
  Packet packet;
  rc = avcodec_send_frame(enc.ctx, frame.frame);
  // The null frame flushes the encoder; the loop then gathers packets until EAGAIN, EOF or an
  // error, all of which leave rc negative.
  if (rc >= 0) rc = avcodec_send_frame(enc.ctx, nullptr);
  std::string data;
  while (rc >= 0) {
    rc = avcodec_receive_packet(enc.ctx, packet.packet);
    if (rc < 0) break;
    data.append(reinterpret_cast<const char*>(packet.packet->data), packet.packet->size);
    av_packet_unref(packet.packet);
  }
  if (data.empty()) {
    error = "the image encoder gave nothing";
    return false;
  }
  const std::string tmp = temporaryName(path);
  {
    std::ofstream file(tmp, std::ios::binary);
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!file) {
      error = "cannot write " + tmp;
      return false;
    }
  }
  // The rename swaps in the finished file in one step, so readers see either the old file or the
  // complete new one.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    error = "cannot rename " + tmp;
    return false;
  }
  return true;
}

}  // namespace service
