#include "media/avlib/av_runtime.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <exception>

#include "vexil/log.h"
#include "vexil/thread_name.h"

extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libswresample/version_major.h>
#include <libswscale/version_major.h>
}

namespace media::avlib {

AvRuntime::AvRuntime(std::vector<std::string> sonames) : sonames_(std::move(sonames)) {}

AvRuntime::~AvRuntime() {
  finishPreload();
}

std::vector<std::string> AvRuntime::defaultSonames() {
  std::vector<std::string> names(kLibraryCount);
  names[kAvUtil] = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
  names[kSwResample] = "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR);
  names[kAvCodec] = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
  names[kAvFormat] = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
  names[kSwScale] = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
  return names;
}

bool AvRuntime::setSonames(std::vector<std::string> sonames) {
  std::lock_guard lock(mutex_);
  if (started_) return false;
  sonames_ = std::move(sonames);
  return true;
}

const AvFunctions* AvRuntime::functions() {
  std::call_once(once_, [this] { load(); });
  return table_.get();
}

void AvRuntime::load() {
  std::vector<std::string> names;
  {
    std::lock_guard lock(mutex_);
    started_ = true;
    names = sonames_;
  }
  loads_.fetch_add(1);
  std::string error;
  auto table = std::make_unique<AvFunctions>();
  std::array<void*, kLibraryCount> handles{};
  if (names.size() != kLibraryCount) error = "the list of FFmpeg libraries is incomplete";
  // The libraries stay loaded to the end of the process: decoders made from them may live as long.
  for (std::size_t i = 0; i < handles.size() && error.empty(); ++i) {
    handles[i] = ::dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) {
      const char* why = ::dlerror();
      error = why ? why : names[i] + ": cannot be opened";
    }
  }
  // Each pointer takes the type of the header's prototype, so the calls are checked as direct ones.
#define ZEMYO_AV_RESOLVE(library, name)                                  \
  if (error.empty()) {                                                   \
    ::dlerror();                                                         \
    void* address = ::dlsym(handles[library], #name);                    \
    if (address) {                                                       \
      table->name = reinterpret_cast<decltype(&::name)>(address);        \
    } else {                                                             \
      const char* why = ::dlerror();                                     \
      error = why ? why : names[library] + ": undefined symbol: " #name; \
    }                                                                    \
  }
  ZEMYO_AV_FUNCTIONS(ZEMYO_AV_RESOLVE)
#undef ZEMYO_AV_RESOLVE

  if (!error.empty()) {
    // One line where the player's log is kept and one on stderr for a start from a terminal: a
    // missing package is not the member's fault, but whoever installed the player must see it.
    vexil::log("AvRuntime::load FFmpeg cannot be loaded: %s", error.c_str());
    std::fprintf(stderr, "zemyo: FFmpeg cannot be loaded (songs and videos will not play): %s\n",
                 error.c_str());
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
    return;
  }
  table_ = std::move(table);
}

void AvRuntime::preload() {
  std::lock_guard lock(mutex_);
  if (started_ || preloader_.joinable()) return;
  try {
    preloader_ = std::thread([this] {
      vexil::setThreadName("zm-avload");
      try {
        functions();
      } catch (const std::exception& e) {
        // call_once rethrows what load() threw (out of memory); the next caller loads again.
        vexil::log("AvRuntime::preload %s", e.what());
      }
    });
  } catch (const std::system_error& e) {
    // No thread to spare: the first decoder loads the libraries itself.
    vexil::log("AvRuntime::preload no thread: %s", e.what());
  }
}

void AvRuntime::finishPreload() {
  std::thread preloader;
  {
    std::lock_guard lock(mutex_);
    preloader = std::move(preloader_);
  }
  if (preloader.joinable()) preloader.join();
}

std::string AvRuntime::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

AvRuntime& processRuntime() {
  // Never destroyed: a decoder's thread still running while the process ends may yet ask for it.
  static AvRuntime* const runtime = new AvRuntime(AvRuntime::defaultSonames());
  // A preload still running when the process ends is waited for, before the libraries'
  // destructors run under it.
  static struct PreloadJoiner {
    ~PreloadJoiner() { runtime->finishPreload(); }
  } joiner;
  return *runtime;
}

const AvFunctions* functions() {
  return processRuntime().functions();
}
void preload() {
  processRuntime().preload();
}
void finishPreload() {
  processRuntime().finishPreload();
}
std::string loadError() {
  return processRuntime().error();
}

}  // namespace media::avlib
