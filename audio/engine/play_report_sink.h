#pragma once
// Where the play tracker queues its three reports. The stream-log sender implements it; it returns at
// once and sends later, in queue order.
#include <string>

namespace audio {

inline constexpr int kReportSourceMusic = 1;

class PlayReportSink {
public:
  virtual ~PlayReportSink() = default;
  // Kind 3: the song started playing.
  virtual void queueStreamCount(int source, const std::string& uno, const std::string& mediaId,
                                const std::string& albumId, const std::string& artistId,
                                const std::string& streamFlag) = 0;
  // Kind 2: the member has heard the song's log seconds.
  virtual void queuePlayLog(int source, const std::string& uno, const std::string& logParam) = 0;
  // Kind 1: the song played to its end without a seek.
  virtual void queueFullPlay(int source, const std::string& uno, const std::string& mediaId) = 0;
};

}  // namespace audio
