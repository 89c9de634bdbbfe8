#pragma once
// The main window's private messages that the member and catalogue flows post or send.
#include <cstdint>

namespace core {

inline constexpr std::uint32_t UM_MEMBER_CHANGED = 0x47E;  // wParam 1 signed in / 0 out; lParam 1 typed
inline constexpr std::uint32_t UM_PLAY_ITEM = 0x486;       // wParam 1 song / 0 video; lParam the item
inline constexpr std::uint32_t UM_NEXT_WRAP = 0x487;       // next item, wrapping at the end
inline constexpr std::uint32_t UM_NEXT_NO_WRAP = 0x488;    // next item, stopping at the end
inline constexpr std::uint32_t UM_NOTICE = 0x489;          // wParam: one of NoticeKind
inline constexpr std::uint32_t UM_USAGE_NOTICE = 0x48A;    // wParam 1 music / 0 video
inline constexpr std::uint32_t UM_START_UPDATER = 0x48E;   // the member asked for the newest version
inline constexpr std::uint32_t UM_LYRICS_READY = 0x495;    // lParam the item whose lyrics arrived

enum NoticeKind : int {
  kNoticeSignIn = 1,        // the sign-in notice
  kNoticeAdultBlocked = 3,  // "청소년 이용제한 음원으로 재생이 불가합니다."
  kNoticeAdultVerify = 4,   // adult verification needed
  kNoticeWebSignIn = 5,     // the web-page sign-in answered I00004
  kNoticeUsageAlert = 8,    // a pay-per-play usage alert
};

}  // namespace core
