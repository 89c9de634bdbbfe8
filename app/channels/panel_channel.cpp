/*
 * Implements the panel channel's block: creating or opening it by name, and reading and writing
 * its aligned words atomically.
 */
#include "app/channels/panel_channel.h"

#include <atomic>
#include <bit>
#include <cstring>

// Words are read and written as native 32-bit values, so their stored order matches little-endian
// only on such hosts.
static_assert(std::endian::native == std::endian::little, "the channel's words are little-endian");

bool PanelChannel::create(std::uint32_t playerWindow) {
  if (!memory_.createOrOpen(kName, kSize)) return false;
  // A block a panel of an earlier run still maps is this run's block now: its name goes with us.
  if (!memory_.created()) memory_.adoptName();
  // Every field the player owns is written whether the block is new or taken over; mute and volume
  // keep what an earlier run left.
  write(kMarker, kMarkerValue);
  write(kBandWanted, 0);
  write(kPlayerWindow, playerWindow);
  write(kBandWindow, 0);
  write(kPlaying, 0);
  std::memset(static_cast<std::uint8_t*>(memory_.data()) + kReserved, 0, kReservedSize);
  return true;
}

bool PanelChannel::open() {
  return memory_.open(kName, kSize);
}

std::uint32_t PanelChannel::read(size_t offset) const {
  // Offsets past the end or off a 4-byte boundary read as 0, for example 282 (282 + 4 = 286 > 284)
  // or 6; writes to them are dropped.
  if (!valid() || offset + 4 > kSize || offset % 4) return 0;
  auto* word = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(memory_.data()) + offset);
  // Acquire here pairs with the release in write.
  return std::atomic_ref<std::uint32_t>(*word).load(std::memory_order_acquire);
}

void PanelChannel::write(size_t offset, std::uint32_t value) {
  if (!valid() || offset + 4 > kSize || offset % 4) return;
  auto* word = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(memory_.data()) + offset);
  std::atomic_ref<std::uint32_t>(*word).store(value, std::memory_order_release);
}

int PanelChannel::volume() const {
  const std::uint32_t v = read(kVolume);
  // The word is unsigned, so only the top needs clamping: 250 reads as 100.
  return v > 100 ? 100 : static_cast<int>(v);
}
