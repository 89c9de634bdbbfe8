#pragma once
// The audio engine behind the play procedure's SongEngine, and the stream-log sender behind the
// engine's report sink: the wiring the main window (and zemyo-tool) does once.
#include "app/core/song_engine.h"
#include "audio/engine/play_report_sink.h"
#include "net/api/server_notifier.h"

class LocalPlayer;
namespace soundlib {
class SoundLibrary;
}

namespace core {

class LocalPlayerEngine : public SongEngine {
public:
  LocalPlayerEngine(LocalPlayer& player, soundlib::SoundLibrary& library) : player_(player), library_(library) {}

  // Any enabled output device of the sound library.
  bool hasOutputDevice() override;
  int open(PlayItem* item, bool load) override;
  int start() override;
  void stop() override;

private:
  LocalPlayer& player_;
  soundlib::SoundLibrary& library_;
};

// The play tracker's reports go to the stream-log sender's queue.
class NotifierReportSink : public audio::PlayReportSink {
public:
  explicit NotifierReportSink(net::api::StreamReportQueue& queue) : queue_(queue) {}

  void queueStreamCount(int source, const std::string& uno, const std::string& mediaId, const std::string& albumId,
                        const std::string& artistId, const std::string& streamFlag) override {
    queue_.notifyStreamCount(source, uno, mediaId, albumId, artistId, streamFlag);
  }
  void queuePlayLog(int source, const std::string& uno, const std::string& logParam) override {
    queue_.notifyStreamLog(source, uno, logParam);
  }
  void queueFullPlay(int source, const std::string& uno, const std::string& mediaId) override {
    queue_.notifyFullStreamLog(source, uno, mediaId);
  }

private:
  net::api::StreamReportQueue& queue_;
};

}  // namespace core
