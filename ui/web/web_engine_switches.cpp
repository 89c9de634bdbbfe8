#include "ui/web/web_engine_switches.h"

#include <QByteArray>
#include <QCoreApplication>
#include <filesystem>

#if defined(__SANITIZE_ADDRESS__)
// Sanitized builds: the browser engine's own code (not instrumented, not ours) frees objects
// with a sized delete of another size, which the address checker would stop the process for.
// Everything else it checks stays on; options given in ASAN_OPTIONS still win.
extern "C" const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}
#endif

namespace ui::web {

namespace {

bool hasGpu() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
  return false;
}

}  // namespace

void prepareWebEngine() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  auto add = [&flags](const char* flag) {
    if (flags.contains(flag)) return;
    if (!flags.isEmpty()) flags += ' ';
    flags += flag;
  };
  // Every page shares one renderer: the player shows one service, and each extra renderer costs
  // tens of megabytes.
  add("--renderer-process-limit=1");
  if (!hasGpu()) {
    add("--disable-gpu");
    // Without a GPU the view's pictures are composed by Qt Quick's software renderer, not by an
    // emulated OpenGL: the emulation's start delays the window by a quarter of a second, and once a
    // view is in the window every repaint of any control (the progress bar while a song plays)
    // recomposes the whole window through it. A setting of the user's own wins.
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    // Nothing then draws with OpenGL, yet the browser engine asks for a shared OpenGL context,
    // which the application makes while it starts: on X11 without a GPU that loads the software
    // rasteriser and delays the window by 150-250 ms. Without X11's OpenGL the context fails at
    // once (Qt says so on stderr) and the pages draw as before.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

}  // namespace ui::web
