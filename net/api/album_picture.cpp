/*
 * Fetches a picture with a plain GET and hands the bytes to the media decoder; any status but 200
 * returns false before decoding, and the outputs are not written.
 */
#include "net/api/album_picture.h"

#include "media/picture/album_picture.h"
#include "net/http_client.h"

namespace net::api {

bool fetchAlbumPicture(const std::string& url, PlayPicture& picture, std::uint32_t& color) {
  std::string bytes;
  if (httpGet(url, bytes) != 200) return false;
  return media::decodeAlbumPicture(bytes, picture, color);
}

bool fetchVideoPicture(const std::string& url, PlayPicture& still, PlayPicture& thumb, std::uint32_t& color) {
  std::string bytes;
  if (httpGet(url, bytes) != 200) return false;
  return media::decodeVideoPicture(bytes, still, thumb, color);
}

}  // namespace net::api
