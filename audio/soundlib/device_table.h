#pragma once
// The numbered output devices. Number 0 is "No sound" (silent, paced in real time); real outputs start at 1.
// A device keeps its number for the library's life: a sink that goes away stays in the table disabled and
// is enabled again under the same number when it comes back.
#include <string>
#include <utility>
#include <vector>

#include "audio/soundlib/pulse_monitor.h"
#include "audio/soundlib/sound_library.h"

namespace soundlib {

struct DeviceEntry {
  enum class Kind { NoSound, Pulse, Alsa, Null, Wav };
  Kind kind;
  std::string driver;
  std::string name;
  bool enabled = true;
  bool isDefault = false;
};

class DeviceTable {
public:
  DeviceTable() { entries_.push_back({DeviceEntry::Kind::NoSound, "", "No sound", true, false}); }
  void add(DeviceEntry e) { entries_.push_back(std::move(e)); }
  int size() const { return static_cast<int>(entries_.size()); }
  const DeviceEntry& at(int n) const { return entries_[static_cast<size_t>(n)]; }
  // The first enabled default device, or -1.
  int defaultDevice() const {
    for (int i = 1; i < size(); ++i)
      if (entries_[static_cast<size_t>(i)].enabled && entries_[static_cast<size_t>(i)].isDefault) return i;
    return -1;
  }
  // Brings the PulseAudio entries in line with the server's sinks; returns what changed.
  std::vector<std::pair<DeviceEvent, std::string>> mergeSinks(const std::vector<SinkInfo>& sinks,
                                                              const std::string& defaultSink);

private:
  std::vector<DeviceEntry> entries_;
};

}  // namespace soundlib
