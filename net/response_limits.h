#pragma once
// Size and time bounds of every HTTP answer the player reads. Servers on the way are not ours:
// an answer past one of these fails its request through the normal failure path, with a log line
// that says which bound it crossed.
#include <cstddef>
#include <cstdint>

namespace net {

// One line of a response head, and the whole head.
inline constexpr std::size_t kHeadLineCap = 8 * 1024;
inline constexpr std::size_t kHeadCap = 64 * 1024;

// The body of a service (JSON or lyrics) answer, and of a picture.
inline constexpr std::size_t kApiAnswerCap = 4 * 1024 * 1024;
inline constexpr std::size_t kPictureCap = 8 * 1024 * 1024;

// Streamed content (songs, videos, downloads): an announced length above this is refused.
inline constexpr std::int64_t kContentCeiling = std::int64_t{2} * 1024 * 1024 * 1024;

// The blocking GET: time to connect, and for the whole exchange of one attempt (two attempts are
// made, so a caller waits at most twice the total).
inline constexpr long kGetConnectTimeoutMs = 5000;
inline constexpr long kGetTimeoutMs = 10000;

}  // namespace net
