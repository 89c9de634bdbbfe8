#pragma once
// The player's side of the mini panel: showing and hiding it, and telling it about playing,
// volume and mute changes. The panel is a program of its own (`zemyomusicdeskband`) that reads
// the channel when it starts, so showing it means writing the state, setting band-wanted, and
// starting the program; hiding it clears band-wanted and asks the panel's window to close, as the
// taskbar would close the band. Runs on the player's window thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/channels/panel_channel.h"
#include "platform/process.h"

class DeskBandLink {
 public:
  using Starter = std::function<platform::SpawnResult(
      const std::string& program, const std::vector<std::string>& args, const std::string& dir)>;

  explicit DeskBandLink(PanelChannel& channel) : channel_(channel) {}
  // Where the panel program is looked for; `starter` replaces starting a process (tests).
  void setProgramDir(const std::string& programDir) { programDir_ = programDir; }
  void setStarter(Starter starter) { starter_ = std::move(starter); }

  // Writes playing, mute and volume, sets band-wanted and starts the panel unless it is already
  // up. False (logged) when the panel could not be started: the player's window then stays.
  bool showDeskband(bool playing, bool muted, int volume);
  // Clears band-wanted and closes the panel when it is up.
  void hideDeskband();
  bool shown() const { return channel_.valid() && channel_.bandWanted(); }

  // State changes made in the player. Each is posted only while the panel is wanted and has its
  // window, and only when it differs from what the panel already shows (a change that came from
  // the panel is not sent back).
  void notifyPlaying(bool playing);
  void notifyVolume(int volume, bool muted);
  // A change the panel asked for: it already shows it.
  void heardFromBand(int volume, bool muted);
  // The panel flipped its play/pause image before asking; the player's answer corrects it.
  void heardPlayingFromBand(bool playing) { bandPlaying_ = playing ? 1 : 0; }

 private:
  bool post(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);

  PanelChannel& channel_;
  std::string programDir_;
  Starter starter_;
  // What the panel shows, as far as the player knows (-1: unknown).
  int bandPlaying_ = -1, bandVolume_ = -1, bandMute_ = -1;
};
