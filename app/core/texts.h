/*
 * Holds the dialog texts and button captions of the sign-in, song-list, like, my-album and
 * play-list sync flows as inline constexpr C strings, so every translation unit shares one
 * definition. An embedded \n splits a message into lines in the dialog.
 */
#pragma once
// The member-facing texts of the member and catalogue flows, exactly as the member sees them.
namespace core::texts {

// Sign-in
inline constexpr const char* kEnterId = "아이디를 입력해 주세요.";
inline constexpr const char* kEnterPassword = "비밀번호를 입력해 주세요.";
inline constexpr const char* kLoginFailed = "로그인에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다.";
inline constexpr const char* kWrongIdPassword =
    "잘못된 zemyo 아이디/비밀번호를 입력하셨습니다.\n(영문 대/소문자 또는 특수문자 확인).";
inline constexpr const char* kWithdrawnMember = "탈퇴회원입니다.";
inline constexpr const char* kUnder14Waiting = "14세미만 대기 회원입니다.";
// Two separate failure counts, five and ten, each have their own message.
inline constexpr const char* kFiveFailures =
    "ID/비밀번호를 5회 이상 잘못 입력하셨습니다.\n제묘뮤직PC 또는 모바일 APP에서 재 시도 바랍니다.";
inline constexpr const char* kTenFailures =
    "로그인 10회 연속 실패하셨습니다.\n회원정보 보호를 위해 비밀번호를 재설정 해주세요.";

// Song list and stream information
inline constexpr const char* kRightsHolderBlocked = "권리사의 요청으로 듣기가 불가능합니다.";
inline constexpr const char* kNoOutputDevice = "사용할 수 있는 사운드 출력장치가 없어 재생할 수 없습니다.";
inline constexpr const char* kFileMissing = "해당 위치에 파일이 존재하지 않습니다.";
inline constexpr const char* kStreamInfoFailed = "곡정보 수신에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다.";
// This is a button caption, not a message: it is the second button of
// WindowSide::showMessageWithRetry, which returns true when the member chooses it.
inline constexpr const char* kRetryButton = "재요청";
inline constexpr const char* kOtherDevice =
    "다른 기기에서 동일 아이디로 스트리밍 진행 중입니다.\n현재 기기에서 재생하시겠습니까?";
// These are captions for WindowSide::confirm's okButton and cancelButton. kOkButton matches the
// single button of showMessage.
inline constexpr const char* kPlayButton = "재생";
inline constexpr const char* kCancelButton = "취소";
inline constexpr const char* kOkButton = "확인";
inline constexpr const char* kAdultNeedsSignIn = "청소년 이용제한 음원으로 로그인 후 이용이 가능합니다.";
inline constexpr const char* kLoginButton = "로그인";
inline constexpr const char* kSongReceiveFailed = "곡 수신에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다.";

// Like
inline constexpr const char* kLikeHintLiked = "선택 시 좋아요 취소";
// kLikeHintLiked and kLikeHintNotLiked are the two hint texts handed to WindowSide::setLikeHint,
// one for each like state.
inline constexpr const char* kLikeHintNotLiked = "선택 시 좋아요 반영";

// My album
inline constexpr const char* kLocalSongToAlbum = "로컬곡(PC저장곡)은 마이앨범 담기가 불가합니다.";
// kAlbumAddFailed is the generic failure; the texts after it each cover one distinct reason an
// album add is refused.
inline constexpr const char* kAlbumAddFailed = "등록에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다.";
inline constexpr const char* kAlbumRestricted =
    "권리사의 요청으로 서비스가 제한되어 마일앨범 담기가 불가합니다.\n서비스 이용에 불편을 드려 죄송합니다.";
inline constexpr const char* kAlbumNotFound = "올바른 앨범ID가 아닙니다.";
inline constexpr const char* kAlbumOverlap = "이미 앨범에 등록된 노래입니다.";
inline constexpr const char* kAlbumFull =
    "마이앨범은 최대 1000곡까지 가능합니다.\n다른 앨범을 선택하거나 새 앨범 만들기를 해주세요.";

// Play-list synchronisation
inline constexpr const char* kSyncNothingToSave = "재생목록에 곡이 없습니다.\n곡 추가 후 다시 시도해 주세요.";
// The sync texts cover saving and loading separately. kSyncLoadAsk is a confirmation, because
// loading replaces the current play list.
inline constexpr const char* kSyncSaveFailed = "재생목록 저장에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다.";
inline constexpr const char* kSyncLoadAsk =
    "재생목록을 불러오시겠습니까?\n현재 재생목록은 삭제되고 동기화 재생목록으로 대체됩니다.";
inline constexpr const char* kSyncLoadFailed = "재생목록 불러오기에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다.";
inline constexpr const char* kSyncNothingToLoad = "동기화할 재생목록이 없습니다.";

}  // namespace core::texts
