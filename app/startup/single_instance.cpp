/*
 * Decides whether this process runs as the player. It opens a named mutex, and if the mutex
 * already exists, it either wakes the running player's window and forwards the command line there,
 * or, when no window answers, terminates the user's other player processes and takes the lock. A
 * forwarded command line is converted to the Korean code page and refused when it does not fit the
 * receiver's buffer.
 */
#include "app/startup/single_instance.h"

#include <vector>

#include "platform/codepage.h"
#include "platform/process.h"
#include "platform/window_endpoint.h"
#include "vexil/log.h"

std::string forwardPayload(const std::string& commandLine) {
  std::string bytes = platform::utf8ToCp949(commandLine);
  // The length is measured after conversion, because the byte count can change: 255 bytes plus the
  // NUL fit the 256-byte buffer, and 256 bytes are refused.
  if (bytes.size() + 1 > kForwardBufferSize) return {};
  bytes.push_back('\0');
  return bytes;
}

InstanceCheck checkSingleInstance(const CommandLine& cmd, const std::string& runtimeDir,
                                  const std::string& windowsDir, const std::string& executableName) {
  InstanceCheck check;
  check.mutex = std::make_unique<platform::NamedMutex>(kInstanceMutexName, runtimeDir);
  if (!check.mutex->alreadyExists()) return check;

  if (auto window = platform::findWindow(kMainWindowTitle, windowsDir)) {
    check.mutex->release();
    window->post(UM_ACTIVATE_PLAYER, 0, 0);
    if (cmd.worthForwarding()) {
      std::string payload = forwardPayload(cmd.text);
      if (payload.empty()) {
        vexil::log("CZemyoMusicApp::InitInstance command line too long to forward (%zu bytes)", cmd.text.size());
      } else {
        std::vector<std::uint8_t> data(payload.begin(), payload.end());
        if (!window->sendCopyData(COPYDATA_OPEN_FILE, data))
          vexil::log("CZemyoMusicApp::InitInstance forwarding the command line failed");
      }
    }
    check.decision = InstanceDecision::Forwarded;
    return check;
  }

  // The lock is held but no window answers: the other player is hung. End every other player of
  // this user, then take the lock and go on.
  const std::string name = executableName.empty() ? "zemyomusic" : executableName;
  for (const auto& p : platform::findUserProcesses(name)) {
    // Only processes that were actually ended are counted.
    if (platform::terminateProcess(p.pid)) ++check.terminatedHungInstances;
  }
  check.mutex->acquire();
  return check;
}
