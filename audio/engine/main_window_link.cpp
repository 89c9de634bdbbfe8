/*
 * Keeps the main window's handle in one atomic so any engine thread can post to it; while the
 * handle is zero nothing is posted and the result is false.
 */
#include "audio/engine/main_window_link.h"

#include <atomic>

namespace audio {
namespace {
std::atomic<platform::WindowHandle> gMainWindow{0};
}

void setMainWindow(platform::WindowHandle hwnd) { gMainWindow = hwnd; }
platform::WindowHandle mainWindow() { return gMainWindow; }

bool postToMainWindow(std::uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) {
  const platform::WindowHandle hwnd = gMainWindow;
  return hwnd != 0 && platform::postMessage(hwnd, msg, wParam, lParam);
}

}  // namespace audio
