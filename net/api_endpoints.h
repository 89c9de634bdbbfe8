#pragma once
// The service's endpoints: path, host, which common parameters they take, the shape of their
// answer and the result code that means success besides "0".
#include <string_view>

namespace net {

enum class ServiceHostKind { Api, Download };
enum class AnswerShape {
  Result,      // "Result" → "RetCode", "RetType", "RetMsg"; data beside it
  ResultCode,  // "resultCode", "RetType", "resultMsgCode"; rows in "DataSet" → "DATA"
  StatusOnly,  // only the HTTP status matters
  Other,       // read by its caller (download file information, lyrics text)
};

struct ApiEndpoint {
  std::string_view path;
  ServiceHostKind host = ServiceHostKind::Api;
  bool sessionKey = true;     // uxslk follows the version parameters
  bool memberNumber = false;  // unm follows uxslk
  AnswerShape shape = AnswerShape::Result;
  std::string_view successCode = {};  // besides "0"
  std::string_view alsoSuccess = {};  // a code the endpoint treats like success
};

namespace endpoints {
using enum ServiceHostKind;
using enum AnswerShape;
// clang-format off
inline constexpr ApiEndpoint kMemberLogin       {"/pcplayer/auth/j_Member_Login.json", Api, true, false, ResultCode, "A00001"};
inline constexpr ApiEndpoint kSongList          {"/pcplayer/player/jPlayerSongList.json", Api, true, false, ResultCode, "A00001"};
inline constexpr ApiEndpoint kStreamInfo        {"/pcplayer/player/jStmInfo.json", Api, true, false, Result, "A00003"};
inline constexpr ApiEndpoint kVideoList         {"/pcplayer/player/jPlayerMvList.json", Api, true, false, ResultCode, "A00001"};
inline constexpr ApiEndpoint kVideoStreamInfo   {"/pcplayer/player/jMvStmInfo.json", Api, true, false, Result, "A00003"};
inline constexpr ApiEndpoint kArtistVideos      {"/pcplayer/player/jArtistRelateMvList.json", Api, true, false, ResultCode};
inline constexpr ApiEndpoint kLike              {"/Includes/Commons/Module/jMusicLikeProc.json", Api, true, true, Result, {}, "E00021"};
inline constexpr ApiEndpoint kLikeCancel        {"/Includes/Commons/Module/jMusicLikeCancel.json", Api, true, true, Result, {}, "E00021"};
inline constexpr ApiEndpoint kMyAlbumSongAdd    {"/pcplayer/myMusic/jMyAlbumSongAdd.json", Api, true, true, Result};
inline constexpr ApiEndpoint kMyAlbums          {"/myMusic/jGetMyAlbum.json", Api, true, true, Result};
inline constexpr ApiEndpoint kNewMyAlbum        {"/myMusic/jSetNewAlbum.json", Api, true, true, Result};
inline constexpr ApiEndpoint kSyncListProc      {"/pcplayer/player/jPlayerSyncListProc.json", Api, true, false, Result};
inline constexpr ApiEndpoint kSyncList          {"/pcplayer/player/jPlayerSyncList.json", Api, true, false, Result};
inline constexpr ApiEndpoint kStreamLog         {"/pcplayer/player/jStmLog.json", Api, true, false, Result};
inline constexpr ApiEndpoint kFullStreamLog     {"/pcplayer/player/jFullStmLog.json", Api, true, true, StatusOnly};
inline constexpr ApiEndpoint kStreamCount       {"/pcplayer/player/jStmCntProc.json", Api, true, true, StatusOnly};
inline constexpr ApiEndpoint kStatistics        {"/pcplayer/etc/jStat.json", Api, true, false, StatusOnly};
inline constexpr ApiEndpoint kCrashLog          {"/pcplayer/etc/crashLog.json", Api, false, false, Result};
inline constexpr ApiEndpoint kUpdateInfo        {"/pcplayer/j_UpdateInfo.json", Api, false, false, ResultCode};
inline constexpr ApiEndpoint kPaidItemCheck     {"/pcplayer/download/jCheckPaidItemMultiDown.json", Api, true, true, Result};
inline constexpr ApiEndpoint kDownloadFileInfo  {"/pcplayer/download/jDownloadFileInfo.json", Api, true, true, Other};
inline constexpr ApiEndpoint kLyrics            {"/app/purchase/get_msl.asp", Download, false, false, Other};
// clang-format on
}  // namespace endpoints

// Result codes with a meaning of their own.
namespace result_codes {
inline constexpr std::string_view kSuccess = "0";
inline constexpr std::string_view kListSuccess = "A00001";         // sign-in, song and video list
inline constexpr std::string_view kStreamInfoSuccess = "A00003";   // stream information
inline constexpr std::string_view kRightsHolderBlocked = "E00005";  // song and video list
inline constexpr std::string_view kAlreadyLiked = "E00021";         // like and cancel like
inline constexpr std::string_view kMyAlbumRestricted = "M00002";    // add to my album
inline constexpr std::string_view kSyncListChanged = "S00004";      // play-list synchronisation
}  // namespace result_codes

// "0", the endpoint's own success code, or a code it treats like success.
inline bool isSuccessCode(std::string_view code, const ApiEndpoint& endpoint) {
  if (code == result_codes::kSuccess) return true;
  if (!endpoint.successCode.empty() && code == endpoint.successCode) return true;
  return !endpoint.alsoSuccess.empty() && code == endpoint.alsoSuccess;
}

}  // namespace net
