#pragma once
// What the updater tells the member, and its log lines' fixed parts.
#include <string>

namespace update::texts {

// The player could not start the updater (shown and logged), with the system's error number.
inline std::string updaterStartFailed(int error) {
  return "zemyomusicupgrade.exe 구동에 실패하였습니다.(" + std::to_string(error) + ")";
}

inline constexpr const char* kDownloadError =
    "다운로드 중 오류가 발생하였습니다.\n잠시 후 다시 이용해 주시기 바랍니다.";
// The archive arrived but is not one the program may install (signature, paths, damage).
inline constexpr const char* kArchiveRefused =
    "받은 업데이트 파일을 확인할 수 없어 설치하지 않았습니다.\n지금 버전으로 계속 실행합니다.";
inline constexpr const char* kInstallFailed =
    "새 버전을 설치하지 못했습니다.\n지금 버전으로 계속 실행합니다.";
// A package install: only the package manager (or the administrator) may replace the programs.
inline constexpr const char* kFolderNotWritable =
    "프로그램이 설치된 폴더에 쓸 수 있는 권한이 없어 자동으로 업데이트할 수 없습니다.\n"
    "다운로드 페이지에서 새 버전을 받아 설치해 주시기 바랍니다.";
inline constexpr const char* kOpenDownloadPage = "다운로드 페이지 열기";
inline constexpr const char* kTitle = "제묘뮤직 업데이트";
inline constexpr const char* kUpdate = "업데이트";
inline constexpr const char* kCancel = "취소";
inline constexpr const char* kLater = "나중에";
inline constexpr const char* kClose = "닫기";

}  // namespace update::texts
