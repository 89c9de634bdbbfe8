#pragma once
// The audio engine as the play procedure drives it: open a song (with or without loading its
// stream), start it, stop. The main window hands in the process's engine; tests may hand in
// their own.
struct PlayItem;

namespace core {

class SongEngine {
public:
  virtual ~SongEngine() = default;
  // False when no sound output device exists.
  virtual bool hasOutputDevice() = 0;
  // Stops whatever plays and opens the item; 1 on success, 0 on failure. Without `load` no
  // stream is created (the daily limit holds the song back).
  virtual int open(PlayItem* item, bool load) = 0;
  virtual int start() = 0;
  virtual void stop() = 0;
};

}  // namespace core
