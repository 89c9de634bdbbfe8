#include "net/api/video_requests.h"

#include "net/api/stream_info.h"
#include "net/api_call.h"
#include "net/service_hosts.h"

namespace net::api {

VideoListResult requestVideoList(const std::string& videoIds) {
  ApiRequest request(endpoints::kVideoList);
  request.add("xgnm", videoIds).addLiteral("&pt=1");
  ApiResult r = callApi(endpoints::kVideoList, request);
  VideoListResult out;
  out.status = r.status;
  out.parsed = r.parsed;
  // A failed post or an unparsed body returns no rows and an empty code. A success code with a
  // RetType other than "DataSet" also returns no rows.
  if (r.status != 200 || !r.parsed) return out;
  out.code = r.code;
  if (!out.success() || r.answer.retType() != "DataSet") return out;
  // The image host is read once per answer, so every row of one list gets the same host.
  const std::string imageBase = "https://" + ServiceHosts::current().image;
  for (const ApiRecord& row : r.answer.rows()) {
    VideoRow v{row.text("MV_ID"), row.text("ALBUM_ID"), row.text("ALBUM"), row.text("ARTIST_ID"),
               row.text("ARTIST"), row.text("SONG_ID"), row.text("SONG"), row.text("MV_TCD"),
               row.text("STM_YN"), row.text("DOWN_YN"), row.text("MP3_YN"), row.text("ADLT_YN"),
               row.text("DURATION")};
    v.mvName = row.text("MV_NAME");
    if (!row.text("IMG_PATH").empty()) v.imagePath = imageBase + row.text("IMG_PATH");
    out.rows.push_back(std::move(v));
  }
  return out;
}

VideoStreamInfoResult requestVideoStreamInfo(const std::string& videoId, int videoQuality,
                                             const std::string& takeOverToken) {
  ApiRequest request(endpoints::kVideoStreamInfo);
  request.add("bit", std::to_string(videoQuality)).addLiteral("&cdn=http").add("mv", videoId).add("ualt", takeOverToken);
  ApiResult r = callApi(endpoints::kVideoStreamInfo, request);
  VideoStreamInfoResult out;
  out.status = r.status;
  out.parsed = r.parsed;
  if (r.status != 200 || !r.parsed) return out;
  out.code = r.code;
  out.retType = r.answer.retType();
  out.retMsg = r.answer.retMsg();
  const ApiRecord d = r.answer.data("DATA0");
  out.lyricsYN = d.flag("LYRICS_YN");
  out.lyrics = doubleAmpersands(decodeHtmlEntities(d.text("LYRICS")));
  out.preview = d.flag("PREVIEW_YN");
  out.streamService = d.flag("STREAM_SERVICE_YN");
  out.adult = d.flag("MV_ADLT_YN");
  out.streamUrl = d.text("STREAMING_MP4_URL");
  // An absent LOG_SECOND gives -1, while a present "0" gives 0.
  out.logSecond = d.text("LOG_SECOND").empty() ? -1 : static_cast<int>(d.number("LOG_SECOND"));
  out.logParam = d.text("LOG_PARAM");
  out.anotherChk = d.text("ANOTHER_CHK");
  // Only an explicit "N" refuses. A missing or empty LICENSE_YN leaves licensed true, where flag()
  // would read false.
  out.licensed = d.text("LICENSE_YN") != "N";
  out.dpmrstm = d.flag("DPMRSTM_YN");
  out.dpmrstmPopType = static_cast<int>(d.number("DPMRSTM_POP_TYPE"));
  out.dpmrstmCount = d.text("DPMRSTM_CNT");
  out.dpmrstmAmount = d.text("DPMRSTM_AMT");
  return out;
}

ArtistVideosResult requestArtistVideos(const std::string& artistId) {
  ApiRequest request(endpoints::kArtistVideos);
  request.add("xxnm", artistId);
  ApiResult r = callApi(endpoints::kArtistVideos, request);
  ArtistVideosResult out;
  out.status = r.status;
  out.parsed = r.parsed;
  if (r.status != 200 || !r.parsed) return out;
  out.code = r.code;
  // Only codes "0" and "A00001" fill videos; unlike the video list, RetType is not checked here.
  if (out.code != "0" && out.code != "A00001") return out;
  const std::string imageBase = "https://" + ServiceHosts::current().image;
  for (const ApiRecord& row : r.answer.rows()) {
    // The ninth member, imagePath, starts empty and is set below only when IMG_PATH has a value.
    ArtistVideo v{row.text("MV_ID"),    row.text("ALBUM_ID"),    row.text("ALBUM_NAME"),
                  row.text("MV_NAME"),  row.text("ARTIST_ID"),   row.text("ARTIST_NAME"),
                  row.text("SONG_ID"),  row.text("SONG_NAME"),   std::string(),
                  row.text("DURATION"), row.text("SONG_ADLT_YN")};
    // No path, no picture (the bare image host is not one).
    if (!row.text("IMG_PATH").empty()) v.imagePath = imageBase + row.text("IMG_PATH");
    out.videos.push_back(std::move(v));
  }
  return out;
}

}  // namespace net::api
