#pragma once
// The channel between the player and its mini panel ("zemyo_mmserver", 284 bytes): the handles
// each side needs to reach the other and the state the panel shows when it appears. After that,
// state travels as posted messages (numbers below). Each word has one writer at a time and is
// read and written whole as an aligned 32-bit value, so the two processes need no lock.
#include <cstdint>

#include "platform/shared_memory.h"

namespace panel {

// Panel → player (posted to the player's window).
inline constexpr std::uint32_t UM_BAND_CREATED = 0x4C9;  // wParam high, lParam low half of the panel window
inline constexpr std::uint32_t UM_BAND_RESTORE = 0x4CA;  // show the player's window again
inline constexpr std::uint32_t UM_BAND_PREVIOUS = 0x4CB;
inline constexpr std::uint32_t UM_BAND_PLAY_PAUSE = 0x4CC;  // wParam: the panel's new playing flag
inline constexpr std::uint32_t UM_BAND_NEXT = 0x4CD;
inline constexpr std::uint32_t UM_BAND_NOW_PLAYING = 0x4CE;  // lParam: (top << 16) | left of the panel
inline constexpr std::uint32_t UM_BAND_VOLUME = 0x4CF;       // wParam 0..100; lParam 0 dragging, 1 released
inline constexpr std::uint32_t UM_BAND_MUTE = 0x4D0;         // wParam: the new mute flag
// Player → panel (posted to the panel's window).
inline constexpr std::uint32_t UM_PLAYER_MUTE = 0x52D;     // wParam: Mute setting
inline constexpr std::uint32_t UM_PLAYER_VOLUME = 0x52E;   // wParam: 0..100
inline constexpr std::uint32_t UM_PLAYER_PLAYING = 0x52F;  // wParam: 1 playing, 0 not
// The taskbar closing the band: the player's HideDeskband posts it to the panel.
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
// A press and release of the left button at (x, y) in the window, lParam = (y << 16) | x, as a
// desktop posts them: scripts and tests press the panel's buttons this way.
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;

// The panel window's title, by which the player reaches it.
inline constexpr const char* kPanelTitle = "zemyomusicdeskband";

}  // namespace panel

class PanelChannel {
 public:
  static constexpr const char* kName = "zemyo_mmserver";
  static constexpr size_t kSize = 284;
  static constexpr size_t kMarker = 0, kBandWanted = 4, kPlayerWindow = 8, kBandWindow = 12, kPlaying = 16,
                          kMute = 20, kVolume = 24, kReserved = 28, kReservedSize = 256;
  static constexpr std::uint32_t kMarkerValue = 123;

  // The player's side: creates the block (or opens one a panel still holds) and writes the marker,
  // band-wanted 0, its window, band window 0, playing 0 and a zeroed reserve. Mute and volume are
  // left until the first show.
  bool create(std::uint32_t playerWindow);
  // The panel's side.
  bool open();
  void close() { memory_.close(); }
  bool valid() const { return memory_.valid(); }

  std::uint32_t read(size_t offset) const;
  void write(size_t offset, std::uint32_t value);

  bool bandWanted() const { return read(kBandWanted) != 0; }
  std::uint32_t playerWindow() const { return read(kPlayerWindow); }
  std::uint32_t bandWindow() const { return read(kBandWindow); }
  bool playing() const { return read(kPlaying) != 0; }
  bool mute() const { return read(kMute) != 0; }
  // 0..100 whatever the block holds.
  int volume() const;

 private:
  platform::SharedMemory memory_;
};
