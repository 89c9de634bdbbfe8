#pragma once
// Member-facing texts and log lines of the downloads, worded exactly as the member and the
// support desk know them.
namespace download_texts {

inline constexpr const char* kCheckFailedPrefix = "곡정보 수신에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다.(";
inline constexpr const char* kRetryButton = "재요청";
inline constexpr const char* kSomeFailed = "다운로드 시 일시적 오류가 발생하였습니다.(%d곡)\n재 다운로드 부탁드립니다.";
inline constexpr const char* kWindowTitle = "다운로드 실행";
inline constexpr const char* kDone = "완료";
inline constexpr const char* kFailed = "실패";
inline constexpr const char* kNotPurchasable = "구매불가";
inline constexpr const char* kNote =
    "· 구매한 MP3는 이용권 내역 > 보관함 메뉴 중 MP3 다운로드에서 확인 및 재다운로드가 가능합니다.";

}  // namespace download_texts
