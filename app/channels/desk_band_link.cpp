/*
 * Drives the separate panel program from the player's side through the shared PanelChannel and
 * posted window messages. showDeskband writes the state into the channel, raises band-wanted and
 * starts the program, and hideDeskband lowers band-wanted and posts a close. The three band fields
 * cache what the panel is believed to show, so a value already shown is not posted again.
 */
#include "app/channels/desk_band_link.h"

#include "platform/helper_programs.h"
#include "platform/window_endpoint.h"
#include "vexil/log.h"

bool DeskBandLink::showDeskband(bool playing, bool muted, int volume) {
  if (!channel_.valid()) {
    vexil::log("ShowDeskband CoCreateInstance failure(%ld, %lx)", -1L, -1L);
    return false;
  }
  channel_.write(PanelChannel::kPlaying, playing ? 1 : 0);
  channel_.write(PanelChannel::kMute, muted ? 1 : 0);
  // The channel gets the volume clamped to 0..100 while bandVolume_ keeps it as passed: 130 writes
  // 100 but caches 130.
  channel_.write(PanelChannel::kVolume, static_cast<std::uint32_t>(volume < 0     ? 0
                                                                   : volume > 100 ? 100
                                                                                  : volume));
  bandPlaying_ = playing ? 1 : 0;
  bandMute_ = muted ? 1 : 0;
  bandVolume_ = volume;
  // Already up: pressing the button again only hides the player's window again.
  if (channel_.bandWanted() && channel_.bandWindow() != 0 && platform::findWindow(panel::kPanelTitle))
    return true;
  // Set before starting, since the panel reads it when it starts; the failure branch lowers it
  // again so shown() reports false.
  channel_.write(PanelChannel::kBandWanted, 1);
  const std::string program = platform::siblingProgram(programDir_, "zemyomusicdeskband");
  // An injected starter takes the place of spawning the process.
  const auto started = starter_ ? starter_(program, {}, platform::folderOf(program))
                                : platform::spawnProcess(program, {}, platform::folderOf(program));
  if (!started.ok()) {
    channel_.write(PanelChannel::kBandWanted, 0);
    vexil::log("ShowDeskband ShowDeskBand failure(%ld, %lx)", static_cast<long>(started.error),
               static_cast<unsigned long>(started.error));
    return false;
  }
  return true;
}

void DeskBandLink::hideDeskband() {
  if (!channel_.valid() || !channel_.bandWanted()) return;
  // The panel reads band-wanted only when it starts; an open one is asked to close.
  const bool hasWindow = channel_.bandWindow() != 0;
  channel_.write(PanelChannel::kBandWanted, 0);
  if (hasWindow) {
    if (auto w = platform::findWindow(panel::kPanelTitle)) w->post(panel::WM_CLOSE);
  }
  // Unknown again, so no later notify treats a value as already shown.
  bandPlaying_ = bandVolume_ = bandMute_ = -1;
}

bool DeskBandLink::post(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
  // All three checks must pass before a message can reach the panel; false means nothing was
  // posted.
  if (!channel_.valid() || !channel_.bandWanted() || channel_.bandWindow() == 0) return false;
  auto w = platform::findWindow(panel::kPanelTitle);
  return w && w->post(msg, wParam, lParam);
}

void DeskBandLink::notifyPlaying(bool playing) {
  // Every stop is written into the channel, so a panel that appears later starts right.
  if (!playing && channel_.valid()) channel_.write(PanelChannel::kPlaying, 0);
  const int value = playing ? 1 : 0;
  // The cache changes only when the post went through, so a change that could not be posted is
  // tried again by the next call with the same value.
  if (bandPlaying_ == value) return;
  if (post(panel::UM_PLAYER_PLAYING, static_cast<std::uintptr_t>(value), 0)) bandPlaying_ = value;
}

void DeskBandLink::notifyVolume(int volume, bool muted) {
  if (bandVolume_ != volume && post(panel::UM_PLAYER_VOLUME, static_cast<std::uintptr_t>(volume), 0))
    bandVolume_ = volume;
  const int mute = muted ? 1 : 0;
  if (bandMute_ != mute && post(panel::UM_PLAYER_MUTE, static_cast<std::uintptr_t>(mute), 0))
    bandMute_ = mute;
}

void DeskBandLink::heardFromBand(int volume, bool muted) {
  // A negative volume leaves the cached volume as it is; mute is always taken.
  if (volume >= 0) bandVolume_ = volume;
  bandMute_ = muted ? 1 : 0;
}
