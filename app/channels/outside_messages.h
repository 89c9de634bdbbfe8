#pragma once
// Which window messages other programs of the user may send the player and its mini panel. Both
// windows also get messages from their own threads whose parameters are pointers into the process
// (a play-list item, a notice's text): made up by another process they would be read as memory, so
// each window's endpoint lets only its outside messages through.
#include <cstdint>

namespace outside {

inline constexpr std::uint32_t WM_COMMAND = 0x0111;

// The player: a second instance's activation (0x492) and its command line (WM_COPYDATA with
// dwData 0x494), the commands of launchers and scripts (WM_COMMAND), and the panel's and the
// monitor's commands (0x4C9 to 0x4D0).
bool playerAccepts(std::uint32_t msg, std::uintptr_t copyDataKind);

// The mini panel: the player's state changes (0x52D to 0x52F), its close, and the presses of the
// panel's buttons that scripts give it in panel units.
bool panelAccepts(std::uint32_t msg, std::uintptr_t copyDataKind);

}  // namespace outside
