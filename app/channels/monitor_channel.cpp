/*
 * Lays out the fixed block shared with the monitor program and reads and writes it by byte offset.
 * Numbers are stored as four little-endian bytes and texts as zero-ended Korean-code-page strings
 * in 256-byte fields. Every accessor does nothing, or returns zero or empty, while the block is
 * not mapped. User actions go into a ring of five text slots, and the last playback keeps a
 * one-byte kind before its text.
 */
#include "app/channels/monitor_channel.h"

#include <cstring>

#include "platform/codepage.h"

bool MonitorChannel::create(std::uint32_t window, std::uint32_t processId, const std::string& systemInfo) {
  if (!memory_.createOrOpen(kName, kSize)) return false;
  if (memory_.created()) {
    // Only a block this call made is zeroed and given marker, app state and system information; a
    // block that already existed keeps them.
    std::memset(memory_.data(), 0, kSize);
    writeU32(kMarker, 123);
    writeU32(kZero, 0);
    writeU32(kAppState, 1);  // "player running": the monitor does not read it
    writeText(kSystemInfo, systemInfo);
  } else {
    // A block that outlived its player (a crash leaves it behind): this run has not ended, and
    // the name is removed when this player closes it, so no old word ever speaks for a later run.
    memory_.adoptName();
    setNormalExit(false);
    setRestartElevated(false);
  }
  // Window and process id are written in both cases, so they always name the current player.
  writeU32(kWindow, window);
  writeU32(kProcessId, processId);
  return true;
}

bool MonitorChannel::open() { return memory_.open(kName, kSize); }

void MonitorChannel::writeU32(size_t offset, std::uint32_t v) {
  if (!valid()) return;
  // Byte by byte, so the layout is little-endian whatever the host's byte order.
  std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                       static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  std::memcpy(at(offset), b, 4);
}

std::uint32_t MonitorChannel::readU32(size_t offset) const {
  if (!valid()) return 0;
  const std::uint8_t* b = at(offset);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

void MonitorChannel::writeText(size_t offset, const std::string& utf8, size_t max) {
  if (!valid()) return;
  std::string text = platform::utf8ToCp949(utf8);
  // The cut happens after conversion, since the limit counts code-page bytes.
  if (text.size() > max) {
    text.resize(max);
    // Never leave half of a double-byte character at the end.
    for (size_t i = 0; i < text.size();) {
      // Bytes from 0x81 up are taken as the first of two. Example with max 255: if byte 254 starts
      // a pair, the walk reaches i = 254, finds 256 > 255 and cuts the text to 254 bytes.
      size_t width = static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1;
      if (i + width > text.size()) {
        text.resize(i);
        break;
      }
      i += width;
    }
  }
  // Clears the whole field plus its terminator, so a shorter text leaves no tail of an older one.
  std::memset(at(offset), 0, max + 1);
  std::memcpy(at(offset), text.data(), text.size());
}

std::string MonitorChannel::readText(size_t offset) const {
  if (!valid()) return {};
  const char* p = reinterpret_cast<const char*>(at(offset));
  // At most kTextSize - 1 bytes are read, even when no zero byte ends the field.
  return platform::cp949ToUtf8(std::string(p, ::strnlen(p, kTextSize - 1)));
}

void MonitorChannel::setNormalExit(bool on) { writeU32(kNormalExit, on ? 1 : 0); }
bool MonitorChannel::normalExit() const { return readU32(kNormalExit) == 1; }
void MonitorChannel::setRestartElevated(bool on) { writeU32(kRestartElevated, on ? 1 : 0); }
bool MonitorChannel::restartElevated() const { return readU32(kRestartElevated) == 1; }
std::uint32_t MonitorChannel::processId() const { return readU32(kProcessId); }
std::uint32_t MonitorChannel::window() const { return readU32(kWindow); }
void MonitorChannel::setSession(const std::string& text) { writeText(kSession, text); }
std::string MonitorChannel::session() const { return readText(kSession); }
std::string MonitorChannel::systemInfo() const { return readText(kSystemInfo); }

void MonitorChannel::recordAction(const std::string& operation, const std::string& detail) {
  // The counter runs 1..990 and then starts at 1 again; its value modulo 5 picks the slot, so 7
  // goes to slot 2, and because 990 is a multiple of 5 the step back to 1 continues the ring
  // without a gap.
  actionCounter_ = actionCounter_ >= 990 ? 1 : actionCounter_ + 1;
  const size_t slot = kActions + static_cast<size_t>(actionCounter_ % 5) * kTextSize;
  // The counter is written first in each entry, which puts the five slots in order.
  writeText(slot, std::to_string(actionCounter_) + "," + operation + "," + detail);
}

std::string MonitorChannel::action(int slot) const {
  // A slot outside 0..4 gives an empty string.
  return slot < 0 || slot > 4 ? std::string() : readText(kActions + static_cast<size_t>(slot) * kTextSize);
}

void MonitorChannel::setLastPlayback(char kind, const std::string& text) {
  if (!valid()) return;
  // The field is cleared first, so kind 0 leaves it all zero.
  std::memset(at(kLastPlayback), 0, kTextSize);
  if (kind == 0) return;
  *at(kLastPlayback) = static_cast<std::uint8_t>(kind);
  // The text starts one byte later and so gets two bytes less: 254 bytes plus its zero end still
  // fit inside the 256-byte field.
  writeText(kLastPlayback + 1, text, kTextSize - 2);
}

std::string MonitorChannel::lastPlayback(char* kind) const {
  if (!valid()) return {};
  if (kind) *kind = static_cast<char>(*at(kLastPlayback));
  return readText(kLastPlayback + 1);
}
