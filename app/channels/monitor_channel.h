#pragma once
// The block of shared memory the player and its monitor share: who the player is, whether it
// ended normally, the member's session for a log upload, and the last user actions for a crash
// report. Offsets and sizes are fixed because two programs read them.
#include <cstdint>
#include <string>

#include "app/channels/panel_channel.h"
#include "platform/shared_memory.h"

class MonitorChannel {
public:
  static constexpr const char* kName = "zemyo_monitor";
  static constexpr size_t kSize = 2332;
  static constexpr size_t kMarker = 0, kWindow = 4, kZero = 8, kAppState = 12, kProcessId = 16, kNormalExit = 20,
                          kRestartElevated = 24, kSession = 28, kSystemInfo = 284, kActions = 540,
                          kLastPlayback = 1820, kReserved = 2076, kTextSize = 256;

  // The player's side: creates the block (or opens it when a previous monitor still holds it)
  // and writes what the player owns. Returns false when shared memory is not available.
  bool create(std::uint32_t window, std::uint32_t processId, const std::string& systemInfo);
  // The monitor's side.
  bool open();
  void close() { memory_.close(); }
  bool valid() const { return memory_.valid(); }

  void setNormalExit(bool on);
  bool normalExit() const;
  void setRestartElevated(bool on);
  bool restartElevated() const;
  std::uint32_t processId() const;
  std::uint32_t window() const;
  // Texts are UTF-8 in the program and kept in the Korean code page in the block.
  void setSession(const std::string& text);
  std::string session() const;
  std::string systemInfo() const;
  // One user-interface action (e.g. "CSetupDlg::OnCommand", "1001:0") into the ring of five.
  void recordAction(const std::string& operation, const std::string& detail);
  std::string action(int slot) const;
  // 'M' for a song, 'V' for a video; kind 0 clears the action.
  void setLastPlayback(char kind, const std::string& text);
  std::string lastPlayback(char* kind = nullptr) const;

private:
  std::uint8_t* at(size_t offset) const { return static_cast<std::uint8_t*>(memory_.data()) + offset; }
  void writeU32(size_t offset, std::uint32_t v);
  std::uint32_t readU32(size_t offset) const;
  void writeText(size_t offset, const std::string& utf8, size_t max = kTextSize - 1);
  std::string readText(size_t offset) const;

  platform::SharedMemory memory_;
  int actionCounter_ = 0;
};
