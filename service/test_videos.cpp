/*
 * Holds a fixed table of test-video recipes and encodes any of them on demand with libavcodec and
 * libavformat. testVideoFile finds a recipe by name and serialises producers with a mutex and a
 * lock file. It calls encodeTestVideo only while the file is still missing. encodeTestVideo opens
 * a muxer on a temporary name and sets up the encoders through openVideo and openAudio. It then
 * interleaves drawn pictures with SoundSource audio in time order, flushes both encoders and
 * renames the result into place.
 */
#include "service/test_videos.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "service/av_helpers.h"
#include "service/synth.h"

namespace service {
namespace {

namespace fs = std::filesystem;

// Each entry starts from VideoRecipe's defaults and is changed by its lambda; testVideoRecipe
// returns the first entry whose name matches.
const std::vector<VideoRecipe> kRecipes = [] {
  using V = VideoRecipe::Video;
  std::vector<VideoRecipe> r;
  auto add = [&](std::string name, auto&& change) {
    VideoRecipe v;
    v.name = std::move(name);
    change(v);
    r.push_back(v);
  };
  // The defaults are 640x360 H.264 at 25 fps for 4 seconds, with 44.1 kHz stereo AAC and the movie
  // box first.
  add("mv_h264_aac", [](VideoRecipe&) {});
  add("mv_h264_aac_moov_last", [](VideoRecipe& v) { v.moovFirst = false; });
  add("mv_video_only", [](VideoRecipe& v) { v.audio = false; });
  add("mv_audio_only", [](VideoRecipe& v) { v.video = V::None; });
  add("mv_mjpeg", [](VideoRecipe& v) {
    v.video = V::Mjpeg;
    v.width = 320, v.height = 240, v.seconds = 2, v.audio = false;
  });
  add("mv_854x480", [](VideoRecipe& v) { v.width = 854, v.height = 480, v.seconds = 3; });
  // Both dimensions are odd, so openVideo picks 4:4:4 chroma for this clip.
  add("mv_1x1", [](VideoRecipe& v) {
    v.video = V::Mjpeg;
    v.width = 1, v.height = 1, v.seconds = 1, v.audio = false;
  });
  add("mv_1080p", [](VideoRecipe& v) {
    v.width = 1920, v.height = 1080, v.fps = 30, v.seconds = 10, v.keyInterval = 60;
  });
  // Half a minute of 720p: what the playback CPU benchmark plays.
  add("mv_720p", [](VideoRecipe& v) {
    v.width = 1280, v.height = 720, v.fps = 30, v.seconds = 30, v.keyInterval = 60;
  });
  // At 25 fps two hours is 180,000 frames, with a key frame every 250. The tiny picture, the
  // ultrafast preset and 8 kHz mono audio keep encoding cheap; that audio format also makes
  // SoundSource use its plain chord rather than the synthesiser.
  add("mv_long_2h", [](VideoRecipe& v) {
    v.width = 16, v.height = 16, v.seconds = 2 * 3600, v.keyInterval = 250, v.preset = "ultrafast";
    v.audioRate = 8000, v.audioChannels = 1;
  });
  return r;
}();

// A moving picture cheap to draw: diagonal bands drifting with time over a slow colour change.
void drawFrame(AVFrame* f, int index, bool fullRange) {
  // Luma stays within 48..175, and the bands shift by 4 per frame.
  const int w = f->width, h = f->height;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = f->data[0] + y * f->linesize[0];
    for (int x = 0; x < w; ++x) row[x] = static_cast<std::uint8_t>(48 + ((x + y + index * 4) & 0x7F));
  }
  // Chroma planes are full size for 4:4:4 and half size rounded up otherwise; 854x480 in 4:2:0
  // gives 427x240.
  const int cw = f->format == AV_PIX_FMT_YUVJ444P ? w : (w + 1) / 2;
  const int ch = f->format == AV_PIX_FMT_YUVJ444P ? h : (h + 1) / 2;
  // U and V drift slowly within 68..188, so colour changes over hundreds of frames.
  const auto u = static_cast<std::uint8_t>(128 + 60 * std::sin(index * 0.05));
  const auto v = static_cast<std::uint8_t>(128 + 60 * std::cos(index * 0.03));
  for (int y = 0; y < ch; ++y) {
    // Only non-MJPEG frames get a 0..7 ramp per row in U; MJPEG frames get a flat U plane.
    std::fill_n(f->data[1] + y * f->linesize[1], cw, static_cast<std::uint8_t>(u + (fullRange ? 0 : y % 8)));
    std::fill_n(f->data[2] + y * f->linesize[2], cw, v);
  }
}

// The stream stays null when its track is not opened, and encodeTestVideo tests it to know which
// tracks exist.
struct Stream {
  CodecContext codec;
  AVStream* stream = nullptr;
};

bool openVideo(const VideoRecipe& r, AVFormatContext* out, Stream& s, std::string& error) {
  const bool mjpeg = r.video == VideoRecipe::Video::Mjpeg;
  const AVCodec* codec = mjpeg ? avcodec_find_encoder(AV_CODEC_ID_MJPEG) : avcodec_find_encoder_by_name("libx264");
  if (!codec) {
    error = mjpeg ? "no Motion JPEG encoder" : "no H.264 encoder (libx264)";
    return false;
  }
  s.codec.ctx = avcodec_alloc_context3(codec);
  AVCodecContext* c = s.codec.ctx;
  c->width = r.width;
  c->height = r.height;
  c->time_base = AVRational{1, r.fps};
  c->framerate = AVRational{r.fps, 1};
  // An MJPEG clip with an odd width or height uses 4:4:4; 320x240 gets YUVJ420P and 1x1 gets
  // YUVJ444P.
  c->pix_fmt = mjpeg ? (r.width % 2 || r.height % 2 ? AV_PIX_FMT_YUVJ444P : AV_PIX_FMT_YUVJ420P) : AV_PIX_FMT_YUV420P;
  c->gop_size = r.keyInterval;
  c->flags |= AV_CODEC_FLAG_BITEXACT;
  // MP4 and QuickTime ask for global headers, and the encoder must be told before avcodec_open2 so
  // it produces extradata.
  if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (mjpeg) {
    c->flags |= AV_CODEC_FLAG_QSCALE;
    // This fixed MJPEG quantiser of 4 is also copied into each frame's quality field in
    // encodeTestVideo.
    c->global_quality = FF_QP2LAMBDA * 4;
  } else {
    av_opt_set(c->priv_data, "preset", r.preset, 0);
    av_opt_set(c->priv_data, "x264-params", "log=-1", 0);
    // The bit rate is width times height times fps divided by 10, with a floor of 100 kb/s;
    // 640x360 at 25 fps gives 576,000 and 1280x720 at 30 gives 2,764,800.
    c->bit_rate = std::max<std::int64_t>(100000, std::int64_t(r.width) * r.height * r.fps / 10);
    c->thread_count = 2;
  }
  int rc = avcodec_open2(c, codec, nullptr);
  if (rc < 0) {
    error = "cannot open the video encoder: " + avError(rc);
    return false;
  }
  s.stream = avformat_new_stream(out, nullptr);
  avcodec_parameters_from_context(s.stream->codecpar, c);
  // The video track gets the QuickTime Motion JPEG codec tag.
  if (mjpeg) s.stream->codecpar->codec_tag = MKTAG('m', 'j', 'p', 'a');
  s.stream->time_base = c->time_base;
  return true;
}

bool openAudio(const VideoRecipe& r, AVFormatContext* out, Stream& s, std::string& error) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) {
    error = "no AAC encoder";
    return false;
  }
  s.codec.ctx = avcodec_alloc_context3(codec);
  AVCodecContext* c = s.codec.ctx;
  c->sample_rate = r.audioRate;
  av_channel_layout_default(&c->ch_layout, r.audioChannels);
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->time_base = AVRational{1, r.audioRate};
  // 128 kb/s at 44.1 kHz and above; the 8 kHz recipe gets 16 kb/s.
  c->bit_rate = r.audioRate >= 44100 ? 128000 : 16000;
  c->flags |= AV_CODEC_FLAG_BITEXACT;
  if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int rc = avcodec_open2(c, codec, nullptr);
  if (rc < 0) {
    error = "cannot open the AAC encoder: " + avError(rc);
    return false;
  }
  s.stream = avformat_new_stream(out, nullptr);
  avcodec_parameters_from_context(s.stream->codecpar, c);
  s.stream->time_base = c->time_base;
  return true;
}

// Sound for the picture: a song from the synthesiser at 44.1 kHz stereo, a soft chord otherwise.
class SoundSource {
public:
  // Only 44.1 kHz stereo uses the synthesiser. The fixed seed gives every such video the same
  // song, one second longer than the clip.
  explicit SoundSource(const VideoRecipe& r) : rate_(r.audioRate), channels_(r.audioChannels) {
    if (rate_ == SongSynth::kSampleRate && channels_ == SongSynth::kChannels) {
      SongRecipe song;
      song.seed = 7;
      song.durationSeconds = r.seconds + 1;
      synth_ = std::make_unique<SongSynth>(song);
    }
  }
  void fill(AVFrame* f) {
    const int n = f->nb_samples;
    if (synth_) {
      // The synthesiser writes interleaved stereo, which is split here into the two planar
      // channels; samples past the song's end become silence.
      block_.resize(static_cast<std::size_t>(n) * 2);
      const std::size_t got = synth_->render(block_.data(), static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
          reinterpret_cast<float*>(f->data[c])[i] = i < static_cast<int>(got) ? block_[static_cast<std::size_t>(i) * 2 + c] : 0.0f;
      return;
    }
    // Plays 220 Hz and 330 Hz sines, identical on every channel; position_ carries over between
    // frames so the waves stay continuous.
    for (int i = 0; i < n; ++i, ++position_) {
      const double t = static_cast<double>(position_) / rate_;
      const float v = static_cast<float>(0.2 * std::sin(2 * M_PI * 220 * t) + 0.1 * std::sin(2 * M_PI * 330 * t));
      for (int c = 0; c < channels_; ++c) reinterpret_cast<float*>(f->data[c])[i] = v;
    }
  }

private:
  int rate_, channels_;
  std::unique_ptr<SongSynth> synth_;
  std::vector<float> block_;
  std::int64_t position_ = 0;
};

}  // namespace

const std::vector<VideoRecipe>& testVideoRecipes() { return kRecipes; }

const VideoRecipe* testVideoRecipe(const std::string& name) {
  for (const auto& r : kRecipes)
    if (r.name == name) return &r;
  return nullptr;
}

bool encodeTestVideo(const std::string& path, const VideoRecipe& r, std::string& error) {
  const bool mjpeg = r.video == VideoRecipe::Video::Mjpeg;
  const std::string tmp = temporaryName(path);
  FormatContext out;
  // MJPEG goes into a QuickTime muxer and everything else into MP4, though the file name still
  // ends in .mp4.
  int rc = avformat_alloc_output_context2(&out.ctx, nullptr, mjpeg ? "mov" : "mp4", tmp.c_str());
  if (rc < 0) {
    error = "no muxer: " + avError(rc);
    return false;
  }
  out.ctx->flags |= AVFMT_FLAG_BITEXACT;
  Stream video, audio;
  // A failed encoder open returns before avio_open, so there is no temporary file to remove yet.
  if (r.video != VideoRecipe::Video::None && !openVideo(r, out.ctx, video, error)) return false;
  if (r.audio && !openAudio(r, out.ctx, audio, error)) return false;
  AVDictionary* options = nullptr;
  // With faststart the muxer rewrites the file at the trailer so the movie box precedes the media
  // data; without it the box stays at the end.
  if (r.moovFirst) av_dict_set(&options, "movflags", "+faststart", 0);
  rc = avio_open(&out.ctx->pb, tmp.c_str(), AVIO_FLAG_WRITE);
  if (rc >= 0) rc = avformat_write_header(out.ctx, &options);
  av_dict_free(&options);
  if (rc < 0) {
    error = "cannot start " + tmp + ": " + avError(rc);
    std::remove(tmp.c_str());
    return false;
  }

  Frame picture, sound;
  Packet packet;
  if (video.stream) {
    picture.frame->width = r.width;
    picture.frame->height = r.height;
    picture.frame->format = video.codec.ctx->pix_fmt;
    if (av_frame_get_buffer(picture.frame, 0) < 0) {
      error = "out of memory";
      return false;
    }
  }
  SoundSource soundSource(r);
  // fps also acts as the clock for audio-only recipes: their loop runs seconds*fps steps that only
  // write sound.
  const std::int64_t frames = std::int64_t(r.seconds) * r.fps;
  const std::int64_t audioTotal = std::int64_t(r.seconds) * r.audioRate;
  std::int64_t audioPts = 0;
  bool ok = true;
  for (std::int64_t i = 0; ok && (i < frames || (audio.stream && audioPts < audioTotal)); ++i) {
    if (video.stream && i < frames) {
      // The encoder may still reference the previous picture's buffer, so the frame is made
      // writable before drawing over it.
      if (av_frame_make_writable(picture.frame) < 0) ok = false;
      drawFrame(picture.frame, static_cast<int>(i), mjpeg);
      picture.frame->pts = i;
      if (mjpeg) picture.frame->quality = video.codec.ctx->global_quality;
      ok = ok && avcodec_send_frame(video.codec.ctx, picture.frame) >= 0 &&
           drainEncoder(video.codec.ctx, out.ctx, video.stream, packet.packet, error);
    }
    // Sound up to the end of this picture's time.
    const std::int64_t until = std::min(audioTotal, (i + 1) * r.audioRate / r.fps);
    while (ok && audio.stream && audioPts < until) {
      const int n = audio.codec.ctx->frame_size;
      sound.frame->nb_samples = n;
      sound.frame->format = AV_SAMPLE_FMT_FLTP;
      sound.frame->sample_rate = r.audioRate;
      av_channel_layout_copy(&sound.frame->ch_layout, &audio.codec.ctx->ch_layout);
      // A fresh buffer is allocated for each audio frame and released by av_frame_unref after
      // sending, since the encoder may keep a reference to the old one.
      if (av_frame_get_buffer(sound.frame, 0) < 0) {
        ok = false;
        break;
      }
      soundSource.fill(sound.frame);
      sound.frame->pts = audioPts;
      audioPts += n;
      ok = avcodec_send_frame(audio.codec.ctx, sound.frame) >= 0 &&
           drainEncoder(audio.codec.ctx, out.ctx, audio.stream, packet.packet, error);
      av_frame_unref(sound.frame);
    }
  }
  // Sending a null frame starts draining, and drainEncoder collects the remaining packets; tracks
  // that were never opened, or any failure, skip this.
  for (Stream* s : {&video, &audio}) {
    if (!ok || !s->stream) continue;
    avcodec_send_frame(s->codec.ctx, nullptr);
    ok = drainEncoder(s->codec.ctx, out.ctx, s->stream, packet.packet, error);
  }
  if (ok && (rc = av_write_trailer(out.ctx)) < 0) {
    error = "trailer: " + avError(rc);
    ok = false;
  }
  avio_closep(&out.ctx->pb);
  // A failure or a failed rename removes the temporary file; an error already set by a failing
  // step is kept, otherwise a generic message is written.
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    if (ok || error.empty()) error = ok ? "cannot rename " + tmp : "encoding failed";
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

std::string testVideoFile(const std::string& folder, const std::string& name, std::string& error) {
  const VideoRecipe* recipe = testVideoRecipe(name);
  if (!recipe) {
    error = "no such test video";
    return {};
  }
  static std::mutex mutex;  // one encoding at a time within a process; the lock file across them
  std::lock_guard lock(mutex);
  const std::string dir = folder + "/videos", path = dir + "/" + name + ".mp4";
  // An existing file is returned without touching the lock file.
  if (fs::exists(path)) return path;
  std::error_code ec;
  fs::create_directories(dir, ec);
  // flock blocks while another process encodes. Existence is checked again after the lock is
  // taken, so a file that process produced is not encoded twice. If the lock file cannot be
  // opened, encoding goes ahead unlocked.
  const int fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::flock(fd, LOCK_EX);
  std::string made = fs::exists(path) || encodeTestVideo(path, *recipe, error) ? path : std::string();
  // Closing the descriptor releases the lock; the lock file stays on disk.
  if (fd >= 0) ::close(fd);
  return made;
}

}  // namespace service
