// api PATH key=value...: one service request as the player makes it (common parameters first,
// values encoded, session key from the current session), printing the status and the answer.
#include <cstdio>

#include "net/api_call.h"
#include "net/api_endpoints.h"
#include "net/http_client.h"
#include "tools/command.h"

namespace {

// The endpoint of the table with this path; an unknown path takes the usual common parameters.
net::ApiEndpoint endpointFor(const std::string& path) {
  using namespace net::endpoints;
  for (const auto* e : {&kMemberLogin, &kSongList, &kStreamInfo, &kVideoList, &kVideoStreamInfo, &kArtistVideos,
                        &kLike, &kLikeCancel, &kMyAlbumSongAdd, &kMyAlbums, &kNewMyAlbum, &kSyncListProc,
                        &kSyncList, &kStreamLog, &kFullStreamLog, &kStreamCount, &kStatistics, &kUpdateInfo,
                        &kPaidItemCheck, &kDownloadFileInfo, &kLyrics}) {
    if (e->path == path) return *e;
  }
  net::ApiEndpoint e;
  e.path = path;
  return e;
}

int runApi(const tool::Args& args) {
  if (args.empty() || args[0].empty() || args[0][0] != '/') {
    return tool::usage("api");
  }
  tool::initEnvironment();
  const net::ApiEndpoint endpoint = endpointFor(args[0]);
  net::ApiRequest request(endpoint);
  for (size_t i = 1; i < args.size(); ++i) {
    const auto eq = args[i].find('=');
    if (eq == std::string::npos || eq == 0) {
      std::fprintf(stderr, "%s: expected key=value\n", args[i].c_str());
      return 2;
    }
    request.add(args[i].substr(0, eq), args[i].substr(eq + 1));
  }
  const std::string url = net::endpointUrl(endpoint);
  net::logRequest(url, request.body());
  std::printf("POST %s\n%s\n", url.c_str(), net::maskedBody(request.body()).c_str());
  std::string response;
  const int status = httpPost(url, request.body(), response);
  std::printf("status %d\n%s\n", status, response.c_str());
  return status == 200 ? 0 : 1;
}

tool::Registrar api{"api", "api PATH [key=value...]  post one service request (PATH starts with /) and print the answer", &runApi};

}  // namespace
