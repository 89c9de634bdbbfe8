#include "app/update/update_version.h"

#include <array>
#include <cstdint>

namespace update {

namespace {

std::array<std::uint64_t, 4> parts(const std::string& text) {
  std::array<std::uint64_t, 4> out{};
  size_t part = 0;
  bool inNumber = true;  // digits after a non-digit within one part are ignored
  for (char c : text) {
    if (c == '.') {
      if (++part == out.size()) break;
      inNumber = true;
      continue;
    }
    if (!inNumber) continue;
    if (c < '0' || c > '9') {
      inNumber = false;
      continue;
    }
    // A part too long for 64 bits stays at its ceiling instead of wrapping round to a small one.
    if (out[part] < UINT64_MAX / 10) out[part] = out[part] * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return out;
}

}  // namespace

bool isNewerVersion(const std::string& announced, const std::string& installed) {
  const auto a = parts(announced), b = parts(installed);
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return a[i] > b[i];
  return false;
}

}  // namespace update
