#pragma once
// The stream information of one song ("/pcplayer/player/jStmInfo.json"): whether and how it may
// play, where its stream is, and the values the stream logs need. The decisions taken on it are
// the main window's.
#include <string>

namespace net::api {

// "DATA0" of the answer. Flags are "Y"/"N" compared with "Y".
struct StreamInfo {
  std::string lyrics;  // LYRICS with HTML entities decoded and every "&" doubled
  bool liked = false;  // SONG_LIKE_YN
  int songDuration = 0;
  bool preview = false;          // PREVIEW_YN
  bool licensed = false;         // LICENSE_YN
  bool streamingLicensed = false;
  bool fullStreamService = false;
  std::string fullStreamCount;
  bool dpmrstm = false;  // DPMRSTM_YN: a pay-per-play plan
  bool mrstm = false;
  std::string mrstmMax, mrstmNum;
  std::string anotherChk;  // ANOTHER_CHK: the take-over token
  bool adult = false;      // ADULT_YN
  std::string streamUrl;   // STREAMING_MP3_URL
  int logSecond = -1;      // LOG_SECOND; -1 when absent
  std::string logParam;    // LOG_PARAM
  std::string dpmrstmCount, dpmrstmAmount, dpmrstmPrice, dpmrstmPoint;
  int dpmrstmPopType = 0;
  std::string albumImagePath;    // ABM_IMG_PATH (scheme-relative)
  std::string albumImagePath82;  // ABM_IMG_PATH_82
};

struct StreamInfoResult {
  std::string url;
  std::string body;  // the request body, for the "request : URL?BODY" log line
  int status = 0;
  bool parsed = false;
  int parseError = 0;
  std::string code;
  std::string retType;
  std::string retMsg;
  StreamInfo info;

  // "0" or "A00003" with RetType "DATA".
  bool accepted() const {
    return status == 200 && parsed && (code == "0" || code == "A00003") && retType == "DATA";
  }
  // The same member streams on another device and the service offers to take over.
  bool otherDevice() const { return accepted() && code == "A00003"; }
};

// Body: common parameters, "&bit=" + quality, "&cdn=http&xgnm=" + id, "&ualt=" + token.
StreamInfoResult requestStreamInfo(const std::string& mediaId, int audioQuality, const std::string& takeOverToken);

// "&amp;" → "&", "&lt;", "&gt;", "&quot;", "&apos;", "&#39;", "&nbsp;", "&#N;", "&#xH;"; unknown
// entities stay as they are.
std::string decodeHtmlEntities(const std::string& text);
// Every "&" written twice so that window texts show it instead of taking it as a mnemonic.
std::string doubleAmpersands(const std::string& text);

}  // namespace net::api
