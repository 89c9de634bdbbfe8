#pragma once
// The synchronised lyrics of one song ("/app/purchase/get_msl.asp" on the download host): a plain
// text answer, or exactly "NOT FOUND LYRICS" when the song has none.
#include <optional>
#include <string>

namespace net::api {

inline constexpr const char* kNoLyricsAnswer = "NOT FOUND LYRICS";

// The common parameters, then "&songid=" + the id in CP949 as it is (the download host reads the
// id unencoded).
std::string lyricsRequestText(const std::string& mediaId);

// Posts the prepared text. The lyrics when the status is 200 and the answer is not the
// no-lyrics text; nullopt otherwise.
std::optional<std::string> fetchLyrics(const std::string& requestText);

}  // namespace net::api
