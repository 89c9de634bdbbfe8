/*
 * Gives tests a window that stands in as the engine's main window and keeps what is delivered to
 * it. The MessageRecorder constructor registers itself with its own loop and installs the handle
 * through audio::setMainWindow. Messages are handled only while a test drives that loop through
 * waitFor or pump. Each message is stored with its arrival time under a mutex, so of, has and
 * clear can run on any thread. ReportRecorder is a play-report sink that turns each queued report
 * into one string, in queue order.
 */
#pragma once
// A window of the message core that records what the engine posts to the main window.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <mutex>
#include <vector>

#include "audio/engine/main_window_link.h"
#include "audio/engine/play_report_sink.h"
#include "platform/messages.h"

namespace testsupport {

struct PostedMessage {
  std::uint32_t msg;
  platform::WPARAM wParam;
  platform::LPARAM lParam;
  std::chrono::steady_clock::time_point at;
};

class MessageRecorder : public platform::MessageHandler {
public:
  MessageRecorder() {
    hwnd_ = platform::registerWindow(this, &loop_);
    audio::setMainWindow(hwnd_);
  }
  ~MessageRecorder() override {
    // Reverses the constructor in the opposite order: the engine's main window is reset to 0
    // before the handle is unregistered.
    audio::setMainWindow(0);
    platform::unregisterWindow(hwnd_);
  }
  platform::WindowHandle hwnd() const { return hwnd_; }

  platform::LRESULT handleMessage(std::uint32_t msg, platform::WPARAM w, platform::LPARAM l) override {
    std::lock_guard lock(mutex_);
    messages_.push_back({msg, w, l, std::chrono::steady_clock::now()});
    return 0;
  }
  // Delivers posted messages until `done` holds or the time is up.
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return loop_.runUntil(done, limit);
  }
  void pump() { loop_.processPending(); }
  // Returns copies of the matching entries in arrival order, so the caller can inspect them
  // without holding the lock.
  std::vector<PostedMessage> of(std::uint32_t msg) {
    std::lock_guard lock(mutex_);
    std::vector<PostedMessage> out;
    for (const auto& m : messages_)
      if (m.msg == msg) out.push_back(m);
    return out;
  }
  bool has(std::uint32_t msg) { return !of(msg).empty(); }
  void clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
  }

private:
  platform::MessageLoop loop_;
  platform::WindowHandle hwnd_ = 0;
  std::mutex mutex_;
  std::vector<PostedMessage> messages_;
};

// Keeps the three reports in the order they were queued.
struct ReportRecorder : audio::PlayReportSink {
  std::mutex mutex;
  std::vector<std::string> reports;  // "3:uno:media:album:artist:flag", "2:uno:param", "1:uno:media"
  void queueStreamCount(int source, const std::string& uno, const std::string& media, const std::string& album,
                        const std::string& artist, const std::string& flag) override {
    std::lock_guard l(mutex);
    // Stream-count reports start with 3, play logs with 2 and full plays with 1, then the source
    // number and the fields, all joined with colons.
    reports.push_back("3:" + std::to_string(source) + ":" + uno + ":" + media + ":" + album + ":" + artist + ":" + flag);
  }
  void queuePlayLog(int source, const std::string& uno, const std::string& param) override {
    std::lock_guard l(mutex);
    reports.push_back("2:" + std::to_string(source) + ":" + uno + ":" + param);
  }
  void queueFullPlay(int source, const std::string& uno, const std::string& media) override {
    std::lock_guard l(mutex);
    reports.push_back("1:" + std::to_string(source) + ":" + uno + ":" + media);
  }
  std::vector<std::string> all() {
    std::lock_guard l(mutex);
    return reports;
  }
};

}  // namespace testsupport
