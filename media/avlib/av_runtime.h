#pragma once
// FFmpeg, loaded when first needed instead of at exec. The player's binary does not link FFmpeg:
// its libraries (and the ~70 they pull in) would otherwise be mapped and relocated before main()
// on every start, although most starts play nothing for a while. The libraries are opened by the
// exact sonames of the headers this file is compiled with, so the structures the callers read
// (AVFrame, AVCodecContext ...) have the layout they were compiled for.
//
// Every FFmpeg function the engine calls is a typed pointer in `AvFunctions`, declared with the
// header's own prototype, so the compiler checks each call as it would a direct one:
//   const AvFunctions* av = media::avlib::functions();
//   if (!av) return fail(...);                // FFmpeg is missing: the normal failure path
//   av->avcodec_send_packet(context, packet);
// Engine code never calls an FFmpeg function directly (the libraries that use it do not link it,
// so a direct call would not link into the player).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/avlib/av_preload.h"

namespace media::avlib {

// The libraries, in the order they are opened (each after the ones it needs).
enum Library { kAvUtil, kSwResample, kAvCodec, kAvFormat, kSwScale, kLibraryCount };

// X(library, function): every FFmpeg function the engine calls.
#define ZEMYO_AV_FUNCTIONS(X)                \
  X(kAvUtil, av_channel_layout_default)      \
  X(kAvUtil, av_frame_alloc)                 \
  X(kAvUtil, av_frame_apply_cropping)        \
  X(kAvUtil, av_frame_free)                  \
  X(kAvUtil, av_frame_unref)                 \
  X(kAvUtil, av_free)                        \
  X(kAvUtil, av_freep)                       \
  X(kAvUtil, av_log_set_level)               \
  X(kAvUtil, av_malloc)                      \
  X(kAvUtil, av_mallocz)                     \
  X(kAvUtil, av_rescale_q)                   \
  X(kSwResample, swr_alloc_set_opts2)        \
  X(kSwResample, swr_convert)                \
  X(kSwResample, swr_free)                   \
  X(kSwResample, swr_get_out_samples)        \
  X(kSwResample, swr_init)                   \
  X(kAvCodec, av_new_packet)                 \
  X(kAvCodec, av_packet_alloc)               \
  X(kAvCodec, av_packet_free)                \
  X(kAvCodec, av_packet_unref)               \
  X(kAvCodec, avcodec_alloc_context3)        \
  X(kAvCodec, avcodec_find_decoder)          \
  X(kAvCodec, avcodec_flush_buffers)         \
  X(kAvCodec, avcodec_free_context)          \
  X(kAvCodec, avcodec_open2)                 \
  X(kAvCodec, avcodec_parameters_to_context) \
  X(kAvCodec, avcodec_receive_frame)         \
  X(kAvCodec, avcodec_send_packet)           \
  X(kAvFormat, av_find_best_stream)          \
  X(kAvFormat, av_read_frame)                \
  X(kAvFormat, av_seek_frame)                \
  X(kAvFormat, avformat_alloc_context)       \
  X(kAvFormat, avformat_close_input)         \
  X(kAvFormat, avformat_find_stream_info)    \
  X(kAvFormat, avformat_open_input)          \
  X(kAvFormat, avformat_seek_file)           \
  X(kAvFormat, avio_alloc_context)           \
  X(kAvFormat, avio_context_free)            \
  X(kSwScale, sws_freeContext)               \
  X(kSwScale, sws_getContext)                \
  X(kSwScale, sws_scale)

// Filled whole or not at all: a table handed out has every pointer set.
struct AvFunctions {
#define ZEMYO_AV_MEMBER(library, name) decltype(&::name) name = nullptr;
  ZEMYO_AV_FUNCTIONS(ZEMYO_AV_MEMBER)
#undef ZEMYO_AV_MEMBER
};

// The process's FFmpeg. Loads it on the first call (a call while a preload runs waits for it)
// and returns at once afterwards. nullptr when FFmpeg cannot be loaded: the reason is logged
// once ("AvRuntime::load ..."), and every caller takes its normal failure path. Any thread.
// preload(), finishPreload() and loadError() are in av_preload.h.
const AvFunctions* functions();

// One loader over a list of sonames (by `Library`). The process has one, behind the functions
// above; tests make their own to load libraries that do not exist.
class AvRuntime {
 public:
  explicit AvRuntime(std::vector<std::string> sonames);
  // Joins the preload thread: a process that ends while the libraries load waits for the load.
  ~AvRuntime();
  AvRuntime(const AvRuntime&) = delete;
  AvRuntime& operator=(const AvRuntime&) = delete;

  const AvFunctions* functions();
  void preload();
  void finishPreload();
  std::string error() const;
  // How many times the libraries were opened (at most once per loader).
  int loads() const { return loads_.load(); }
  // Names the libraries to open; refused (false) once loading has started.
  bool setSonames(std::vector<std::string> sonames);

  // The sonames of the FFmpeg this program was compiled against ("libavcodec.so.59" ...).
  static std::vector<std::string> defaultSonames();

 private:
  void load();

  std::once_flag once_;
  // Written once inside the call_once, read by callers after it: call_once orders both.
  std::unique_ptr<AvFunctions> table_;
  std::atomic<int> loads_{0};
  // Guards the names, the started flag, the error text and the preload thread.
  mutable std::mutex mutex_;
  std::vector<std::string> sonames_;
  bool started_ = false;
  std::string error_;
  std::thread preloader_;
};

// The process's loader (what the free functions above use).
AvRuntime& processRuntime();

}  // namespace media::avlib
