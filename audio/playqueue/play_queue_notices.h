#pragma once
// The member-facing texts the play queue hands to the window, word for word.
namespace playqueue {

inline constexpr const char* kLimitNotice =
    "재생목록에는 1000곡까지 담을 수 있습니다.\n초과되는 곡은 재생목록에 추가되지 않습니다.";
inline constexpr const char* kAddFailedNotice = "곡 등록에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다.";
inline constexpr const char* kAddLocalFailedNotice = "곡 등록에 실패하였습니다.";
inline constexpr const char* kInvalidMusicFileNotice = "유효하지 않은 음악파일입니다.";
inline constexpr const char* kNoNextSongNotice = "다음 재생할 곡이 없습니다.";
inline constexpr const char* kNoPreviousSongNotice = "이전 재생할 곡이 없습니다.";
inline constexpr const char* kNoNextVideoNotice = "다음 재생할 영상이 없습니다.";
inline constexpr const char* kNoPreviousVideoNotice = "이전 재생할 영상이 없습니다.";
inline constexpr const char* kSelectSongNotice = "곡을 선택해 주세요.";
inline constexpr const char* kSelectVideoNotice = "영상을 선택해 주세요.";

// Songs a play list holds at most.
inline constexpr int kMaxSongs = 1000;

}  // namespace playqueue
