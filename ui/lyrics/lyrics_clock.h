#pragma once
// The lyrics position from the engine's position reports: they carry whole seconds and come every
// 150 ms, so each report that repeats the same second adds 150 ms.
namespace lyrics {

class LyricsClock {
public:
  static constexpr int kReportIntervalMs = 150;
  // A position report of `seconds`; the position to highlight, in milliseconds.
  int onPositionReport(int seconds) {
    if (seconds != lastSecond_) {
      lastSecond_ = seconds;
      repeats_ = 0;
    } else {
      ++repeats_;
    }
    return seconds * 1000 + kReportIntervalMs * repeats_;
  }
  // A new song or a seek: the next report starts a new second.
  void reset() {
    lastSecond_ = -1;
    repeats_ = 0;
  }

private:
  int lastSecond_ = -1;
  int repeats_ = 0;
};

}  // namespace lyrics
