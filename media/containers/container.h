#pragma once
// The one interface through which the media engine reads every media file: tag readers (adding a
// local file to the play list, the album-picture dialog) and the video pipeline (MP4 files read
// sample by sample, or pushed from a network download). One class per format implements it; the
// factory in container_factory.h picks the class from a MIME type or the file name.
#include <cstdint>
#include <string>

#include "media/containers/records.h"

namespace media {

// Callbacks of push mode. The container keeps a non-owning pointer; the owner outlives it.
class ICContainerEvent {
public:
  virtual ~ICContainerEvent() = default;
  virtual void onHeader() = 0;  // the stream header is known
  virtual void onReady() = 0;   // tracks and sample tables are known; samples follow
  virtual void onFrame(int track, std::uint64_t time, const std::uint8_t* data, int length) = 0;
  // Reserved for sinks that want them; no container raises these.
  virtual void onEnd() {}
  virtual void onError(int /*code*/) {}
};

// Open modes and output modes the containers answer for.
inline constexpr int kModeRead = 1;
inline constexpr int kOutputModeFrames = 1;
inline constexpr int kOutputModeStream = 2;

// Option ids of setOption.
inline constexpr int kOptionPushReserve = 1;  // FLAC, MP3, OGG: push buffer reserve; MP4: option table

// Return codes shared by the read operations.
inline constexpr int kReadEnd = -3;        // no samples left
inline constexpr int kReadNotSupported = -1;

class ICContainer {
public:
  virtual ~ICContainer() = default;

  // Opens the file (a UTF-8 path); true on success.
  virtual bool open(const std::string& path, const char* mode) = 0;
  virtual void setOption(int id, const int* values, int count) = 0;
  virtual bool supportsMode(int mode) const = 0;
  virtual bool supportsOutputMode(int mode) const = 0;
  virtual bool supportsCodec(std::int32_t codec) const = 0;
  virtual bool supportsCodecFor(std::int32_t codec, const char* name) const = 0;
  virtual int trackLimit() const = 0;

  virtual const MediaInfo& mediaInfo() const = 0;
  // The record of track `index`; null when there is no such track.
  virtual const TrackInfo* trackInfo(int index) const = 0;
  virtual const StreamInfo& streamInfo() const = 0;

  virtual void setStreamSize(std::int64_t size) = 0;
  // Seconds of the sync point at a byte offset.
  virtual float timeAtOffset(std::int64_t offset) = 0;
  virtual void resync() = 0;
  // Byte offset of the sync point at or before `seconds`; positions the read cursor there.
  virtual std::int64_t offsetForTime(float seconds) = 0;
  virtual void releasePushBuffer() = 0;
  virtual int push(int phase, const std::uint8_t* data, int length) = 0;

  // Reads the headers of the opened file: the media data offset (>= 0) or a negative error.
  virtual std::int64_t parse() = 0;
  // Seeks to `seconds`, stores each track's position in clock units in `positions` (when given)
  // and returns the time actually reached.
  virtual double seek(double seconds, std::int64_t* positions) = 0;
  // Frame `index`, then as readFrame.
  virtual int readFrameAt(int index, int* track, std::uint64_t* time, std::uint8_t* buffer, int length) = 0;
  // The next sample into `buffer`: its length, or a negative code (kReadEnd at the end).
  virtual int readFrame(int* track, std::uint64_t* time, std::uint8_t* buffer, int length) = 0;
  virtual bool close() = 0;

  void setEventSink(ICContainerEvent* sink) { sink_ = sink; }

protected:
  ICContainerEvent* sink_ = nullptr;
};

}  // namespace media
