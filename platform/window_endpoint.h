#pragma once
// Windows that other processes of the same user can reach (a second player instance, the mini
// panel, the monitor). Each reachable window listens on a Unix-domain socket in the user's
// runtime folder, named after its title; senders find it by title. Only processes of the same
// user can connect or be answered: both ends check the peer's credentials. Even those only reach
// the messages the window lists as its outside ones: the rest carry pointers or the window's own
// state and mean nothing (or harm) when another process makes them up.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/messages.h"

namespace platform {

// Says whether a message from another process may reach the window: the message number and, for
// WM_COPYDATA, its dwData.
using OutsideMessageFilter = std::function<bool(std::uint32_t msg, std::uintptr_t dwData)>;

class WindowEndpoint {
public:
  // Makes `hwnd` reachable under `title` for the messages `accepts` lets through (none when it is
  // empty: the window is only found). valid() is false when the title is already taken by a live
  // window or the socket cannot be made.
  WindowEndpoint(const std::string& title, WindowHandle hwnd, OutsideMessageFilter accepts,
                 const std::string& folder = {});
  ~WindowEndpoint();
  WindowEndpoint(const WindowEndpoint&) = delete;
  WindowEndpoint& operator=(const WindowEndpoint&) = delete;

  bool valid() const { return listenFd_ >= 0; }
  const std::string& socketPath() const { return path_; }

  // Largest block a WM_COPYDATA may carry.
  static constexpr std::uint32_t kMaxCopyData = 1 << 20;

private:
  void serve();
  void handle(int fd);

  WindowHandle hwnd_;
  OutsideMessageFilter accepts_;  // set before the serving thread starts, then only read by it
  std::string path_;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::thread thread_;
};

class RemoteWindow {
public:
  explicit RemoteWindow(std::string socketPath) : path_(std::move(socketPath)) {}
  // Posts a message; true when the window took it (false too when it refuses that message).
  bool post(std::uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0) const;
  // Sends a block of bytes as WM_COPYDATA and waits for the handler's result.
  std::optional<LRESULT> sendCopyData(std::uintptr_t dwData, const std::vector<std::uint8_t>& data) const;
  const std::string& socketPath() const { return path_; }

private:
  std::optional<LRESULT> transact(std::uint32_t kind, std::uint32_t msg, WPARAM w, LPARAM l, std::uintptr_t dwData,
                                  const std::vector<std::uint8_t>& data) const;
  std::string path_;
};

// Finds a reachable window of this user by its exact title.
std::optional<RemoteWindow> findWindow(const std::string& title, const std::string& folder = {});
// The socket path a title maps to.
std::string windowSocketPath(const std::string& title, const std::string& folder = {});

}  // namespace platform
