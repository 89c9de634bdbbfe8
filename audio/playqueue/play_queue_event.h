#pragma once
// What the play queue tells the window it belongs to. The list control binds to the queue's rows
// and repaints on rowsChanged; notices go to the player's message dialog. Every call comes on the
// main thread, from inside a queue operation.
#include <string>

struct PlayItem;

namespace playqueue {

class PlayQueueEvent {
public:
  virtual ~PlayQueueEvent() = default;
  // A member-facing message (the texts of play_queue_notices.h).
  virtual void showNotice(const std::string& text) = 0;
  // No song follows or precedes: record `lastAction` ("<MediaId>,Stop") in the monitor channel,
  // stop the engine, reset the time texts to "00:00" and the controls to idle.
  virtual void stopForNoSong(const std::string& lastAction) = 0;
  // The rows were rebuilt; the view repaints and keeps its scroll position.
  virtual void rowsChanged() {}
  // The count beside the list title: "(N)", or empty for an empty list.
  virtual void countChanged(const std::string& /*text*/) {}
  // Select the row and scroll it into view (-1: the item is filtered out).
  virtual void showRow(int /*row*/) {}
};

}  // namespace playqueue
