#pragma once
// The --sink option of the commands that play: pulse (the desktop's sound server, ALSA when none
// runs), null (silent, paced in real time) or wav:PATH (everything played, written to a file).
#include <string>

#include "audio/soundlib/sound_library.h"

namespace tool {

// False when the text names no known sink.
inline bool parseSinkOption(const std::string& sink, soundlib::OutputConfig& config) {
  if (sink == "null") config.kind = soundlib::OutputKind::Null;
  else if (sink.rfind("wav:", 0) == 0) config = soundlib::OutputConfig::wav(sink.substr(4));
  else if (sink == "pulse") config.kind = soundlib::OutputKind::Auto;
  else return false;
  return true;
}

}  // namespace tool
