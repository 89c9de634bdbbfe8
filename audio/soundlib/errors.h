#pragma once
// Error codes of the sound library, kept per thread like errno. Callers log these numbers, so they keep
// the values the player's logs have always carried.
namespace soundlib {

enum ErrorCode : int {
  kOk = 0,
  kErrorMemory = 1,
  kErrorFileOpen = 2,
  kErrorDriver = 3,
  kErrorHandle = 5,
  kErrorFormat = 6,
  kErrorPosition = 7,
  kErrorInit = 8,    // the device is not initialised
  kErrorStart = 9,   // the output is stopped: start() it first
  kErrorAlready = 14,
  kErrorNotAudio = 17,
  kErrorIllegalType = 19,
  kErrorIllegalParam = 20,
  kErrorDevice = 23,  // no such device, or it is disabled
  kErrorNotPlaying = 24,
  kErrorNotFile = 27,
  kErrorNotAvailable = 37,
  kErrorFileFormat = 41,
  kErrorCodec = 44,
  kErrorEnded = 45,
  kErrorUnknown = -1,
};

void setError(int code);
int lastError();

}  // namespace soundlib
