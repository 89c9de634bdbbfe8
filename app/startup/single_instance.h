#pragma once
// One player per user session. A second start hands its command line to the first player's
// window and ends; a first player that holds the lock but shows no window (hung at start) is
// ended so that the new one can start.
#include <memory>
#include <string>

#include "app/startup/command_line.h"
#include "platform/named_mutex.h"

inline constexpr const char* kInstanceMutexName = "C6916D84-5CB6-47DD-8BCB-280655D83C4F";
inline constexpr const char* kMainWindowTitle = "제묘뮤직";
inline constexpr std::uint32_t UM_ACTIVATE_PLAYER = 0x492;
inline constexpr std::uintptr_t COPYDATA_OPEN_FILE = 0x494;
// The receiver reads the forwarded command line from a buffer of this many bytes.
inline constexpr size_t kForwardBufferSize = 256;

enum class InstanceDecision {
  Run,        // this process is the player
  Forwarded,  // another player took the command line: end now
};

struct InstanceCheck {
  InstanceDecision decision = InstanceDecision::Run;
  std::unique_ptr<platform::NamedMutex> mutex;  // stays open for the life of the process
  int terminatedHungInstances = 0;
};

// `runtimeDir` / `windowsDir` / `executableName` are for tests; empty means the real ones.
InstanceCheck checkSingleInstance(const CommandLine& cmd, const std::string& runtimeDir = {},
                                  const std::string& windowsDir = {}, const std::string& executableName = {});

// The bytes sent to the running player: the command line in the Korean code page, NUL-terminated.
// Empty when it does not fit the receiver's buffer (it is refused rather than cut, as a cut path
// would name another file).
std::string forwardPayload(const std::string& commandLine);
