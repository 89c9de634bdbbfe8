#include "net/api/lyrics.h"

#include "net/api/member_login.h"
#include "net/api_call.h"
#include "net/http_client.h"

namespace net::api {

std::string lyricsRequestText(const std::string& mediaId) {
  ApiRequest request(CommonParameters::current(true), true, false);
  // A song id is digits; anything else is escaped rather than allowed to reshape the body.
  request.addLiteral("&songid=" + rawFormValue(mediaId));
  return request.body();
}

std::optional<std::string> fetchLyrics(const std::string& requestText) {
  std::string answer;
  const int status = httpPost(endpointUrl(endpoints::kLyrics), requestText, answer);
  if (status != 200 || answer == kNoLyricsAnswer) return std::nullopt;
  return answer;
}

}  // namespace net::api
