#pragma once
// Watches a PulseAudio server: its sinks (the output devices) and its default sink. Sink added, sink
// removed and default changed are reported through a callback on the monitor's own thread.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;

namespace soundlib {

struct SinkInfo {
  std::string name;         // the sink's name, used to open a stream on it
  std::string description;  // what a person reads
};

class PulseMonitor {
public:
  ~PulseMonitor();
  // Connects without starting a server. Nullptr when no server answers.
  static std::unique_ptr<PulseMonitor> connect(const std::string& server, const std::string& appName,
                                               std::function<void()> onChange);
  std::vector<SinkInfo> sinks() const;
  std::string defaultSink() const;
  bool connected() const;

private:
  PulseMonitor() = default;
  void refresh();  // with the main loop locked (or on its thread)
  void queryDone();
  static void onState(pa_context* c, void* self);
  static void onEvent(pa_context* c, int type, unsigned index, void* self);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::function<void()> onChange_;
  mutable std::mutex mutex_;
  std::vector<SinkInfo> sinks_;
  std::vector<SinkInfo> pendingSinks_;
  std::string default_;
  bool connected_ = false;
  std::string pendingDefault_;
  int pendingQueries_ = 0;
  bool rerun_ = false;
};

}  // namespace soundlib
