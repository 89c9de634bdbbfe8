#pragma once
// Texts of the send-log views, as the member and the support desk know them.
namespace send_log_texts {

inline constexpr const char* kBefore[3] = {"로그를 전송해 주시면,", "좀 더 빠른 대응이 가능합니다.", "이용에 불편을 드려 죄송합니다."};
inline constexpr const char* kSucceeded[3] = {"로그 보내기가 완료되었습니다.", "1:1문의하기로 연락처 전달 주시면,",
                                               "더 빠른 대응이 가능합니다."};
inline constexpr const char* kFailed[3] = {"로그 보내기가 실패되었습니다.", "다시 시도해 주시거나,",
                                            "1:1문의하기로 등록 부탁 드립니다."};
inline constexpr const char* kNoLogFile = "전송할 로그파일이 없습니다.\n플레이어를 사용 후 다시 시도해 주세요.";
inline constexpr const char* kAbnormalEnd = "PC플레이어 비정상적으로 종료되었습니다.";
inline constexpr const char* kMonitorTitle = "로그전송";
inline constexpr const char* kMonitorWindowTitle = "제묘뮤직 모니터";

}  // namespace send_log_texts
