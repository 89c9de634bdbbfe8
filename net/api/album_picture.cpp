#include "net/api/album_picture.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "net/http_client.h"

namespace net::api {

bool decodeAlbumPicture(const std::string& bytes, int width, int height, PlayPicture& picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  image.format = PNG_FORMAT_BGRA;
  if (image.width == 0 || image.height == 0 || image.width > 4096 || image.height > 4096) {
    png_image_free(&image);
    return false;
  }
  std::vector<std::uint8_t> source(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, source.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  const int sw = static_cast<int>(image.width), sh = static_cast<int>(image.height);
  picture.width = width;
  picture.height = height;
  picture.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
  // Each target pixel averages the source pixels its area covers (at least one).
  for (int y = 0; y < height; ++y) {
    const int y0 = y * sh / height, y1 = std::max(y0 + 1, (y + 1) * sh / height);
    for (int x = 0; x < width; ++x) {
      const int x0 = x * sw / width, x1 = std::max(x0 + 1, (x + 1) * sw / width);
      unsigned sum[4] = {0, 0, 0, 0};
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 4; ++c) sum[c] += source[(static_cast<std::size_t>(sy) * sw + sx) * 4 + c];
      const unsigned n = static_cast<unsigned>((y1 - y0) * (x1 - x0));
      for (int c = 0; c < 4; ++c)
        picture.pixels[(static_cast<std::size_t>(y) * width + x) * 4 + c] = static_cast<std::uint8_t>(sum[c] / n);
    }
  }
  return true;
}

bool fetchAlbumPicture(const std::string& url, PlayPicture& picture) {
  std::string bytes;
  if (httpGet(url, bytes) != 200) return false;
  return decodeAlbumPicture(bytes, PlayItem::kSongImageWidth, PlayItem::kSongImageHeight, picture);
}

}  // namespace net::api
