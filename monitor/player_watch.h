#pragma once
// The monitor's side of the monitor channel: opening the block the player made, waiting for the
// player process to end, and what the monitor sends with the log after an abnormal end.
#include <sys/types.h>

#include <ctime>
#include <string>

#include "app/channels/monitor_channel.h"
#include "net/upload_manager.h"

namespace monitor {

enum class WatchOutcome {
  NoChannel,        // the block is missing, or not this user's
  NoPlayer,         // the channel names process id 0
  NormalExit,       // the player marked its normal exit
  RestartElevated,  // ... and asked to be started again with "admin"
  AbnormalEnd,      // the player ended without the mark (a crash or a kill)
  Stopped,          // the wait was ended by stop()
};

const char* outcomeName(WatchOutcome outcome);

class PlayerWatch {
public:
  PlayerWatch();
  ~PlayerWatch();
  PlayerWatch(const PlayerWatch&) = delete;
  PlayerWatch& operator=(const PlayerWatch&) = delete;

  // Opens the channel; false when it is missing or belongs to another user (see
  // platform::SharedMemory).
  bool open();
  const MonitorChannel& channel() const { return channel_; }
  std::uint32_t playerId() const { return channel_.processId(); }

  // Blocks until the player process ends (the kernel reports it through a process descriptor:
  // no polling), or stop() is called, then reads the channel's flags. A process that cannot be
  // watched (gone already, or another user's) is not waited for; the flags are read at once.
  WatchOutcome wait();
  // Ends a wait from another thread.
  void stop();

private:
  MonitorChannel channel_;
  int stopPipe_[2] = {-1, -1};
};

// The process belongs to the calling user (its /proc entry is owned by the same uid).
bool sameUserProcess(pid_t pid);
// The process belongs to this login session: the same user and the same runtime folder (where
// the session's locks and channels live).
bool sameSession(pid_t pid);

// The dump the monitor adds after the log: a marker line, the time, every non-empty text of the
// channel from the system information to the end of the action ring, each on its own line, and
// the marker again.
std::string crashDump(const MonitorChannel& channel, const std::tm& localNow);

// The form values of the monitor's upload from the channel's session text
// "apvn&ovn&Uno^Token^Sid": the key is "MMDDhhmm^Uno^Token^Sid" encrypted with `secret`,
// empty when nobody was signed in.
net::UploadForm uploadFormFromSession(const std::string& sessionText, const std::tm& localNow,
                                      const std::string& secret);

}  // namespace monitor
