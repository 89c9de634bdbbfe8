#pragma once
// The one way the audio engine talks to the main window: posted messages to its handle. The numbers are
// the main window's private messages.
#include <cstdint>

#include "platform/messages.h"

namespace audio {

inline constexpr std::uint32_t UM_VOLUME_CHANGED = 0x3D1;    // wParam 1 volume, 2 mute
inline constexpr std::uint32_t UM_SYSTEM_MUTE = 0x46A;       // the system's mute changed
inline constexpr std::uint32_t UM_DEVICE_STATE = 0x46B;      // an output device changed its state
inline constexpr std::uint32_t UM_PLAY_POSITION = 0x46F;     // wParam position s, lParam length s
inline constexpr std::uint32_t UM_PLAY_STOP = 0x470;         // stop request
inline constexpr std::uint32_t UM_PLAY_BUFFERING = 0x472;    // lParam buffered thousandths of a percent

void setMainWindow(platform::WindowHandle hwnd);
platform::WindowHandle mainWindow();
// Posts to the main window; false when there is none.
bool postToMainWindow(std::uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam);

}  // namespace audio
