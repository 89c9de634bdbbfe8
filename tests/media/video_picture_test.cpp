// A music video's picture as the video list keeps it: whatever shape the image host's picture
// has, the still and the thumbnail show its middle at their own wide shape, never squeezed and
// never with the picture's edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/picture/album_picture.h"
#include "service/encoder.h"
#include "support/temp_dir.h"

namespace {

struct Rgb {
  std::uint8_t r, g, b;
};
constexpr Rgb kEdge{220, 20, 20};    // the part a wide still must not show
constexpr Rgb kMiddle{20, 40, 210};  // the part it shows

// A picture whose outer bands (an eighth of the side at each end) have the edge colour: left and
// right on a picture wider than the still, top and bottom on one narrower (a square too).
Rgb banded(int x, int y, int w, int h) {
  const bool wider =
      std::int64_t{w} * PlayItem::kVideoImageHeight > std::int64_t{h} * PlayItem::kVideoImageWidth;
  const bool edge = wider ? (x < w / 8 || x >= w - w / 8) : (y < h / 8 || y >= h - h / 8);
  return edge ? kEdge : kMiddle;
}

void put16(std::string& s, int v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An uncompressed BMP, 24-bit or with a 2-colour palette (decoded as a paletted picture).
std::string bmp(int w, int h, bool paletted) {
  const int bytesPerPixel = paletted ? 1 : 3;
  const int stride = (w * bytesPerPixel + 3) / 4 * 4;
  const int paletteBytes = paletted ? 256 * 4 : 0;
  const std::uint32_t offset = 14 + 40 + paletteBytes;
  std::string s = "BM";
  put32(s, offset + static_cast<std::uint32_t>(stride * h));
  put32(s, 0);
  put32(s, offset);
  put32(s, 40);
  put32(s, static_cast<std::uint32_t>(w));
  put32(s, static_cast<std::uint32_t>(h));  // positive: rows bottom-up
  put16(s, 1);
  put16(s, paletted ? 8 : 24);
  put32(s, 0);
  put32(s, static_cast<std::uint32_t>(stride * h));
  put32(s, 2835);
  put32(s, 2835);
  put32(s, paletted ? 256 : 0);
  put32(s, 0);
  if (paletted) {
    for (int i = 0; i < 256; ++i) {
      const Rgb c = i == 0 ? kEdge : kMiddle;
      s += static_cast<char>(c.b);
      s += static_cast<char>(c.g);
      s += static_cast<char>(c.r);
      s += '\0';
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      const Rgb c = banded(x, y, w, h);
      if (paletted) {
        row += static_cast<char>(c.r == kEdge.r ? 0 : 1);
      } else {
        row += static_cast<char>(c.b);
        row += static_cast<char>(c.g);
        row += static_cast<char>(c.r);
      }
    }
    row.resize(static_cast<std::size_t>(stride), '\0');
    s += row;
  }
  return s;
}

std::string jpeg(int w, int h) {
  service::RgbImage image;
  image.width = w;
  image.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb c = banded(x, y, w, h);
      image.pixels.insert(image.pixels.end(), {c.r, c.g, c.b});
    }
  testsupport::TempDir dir;
  std::string error;
  EXPECT_TRUE(service::encodeImage(dir.file("p.jpg"), service::ImageFormat::Jpeg, image, error)) << error;
  return dir.read("p.jpg");
}

// Every pixel is near the middle colour (JPEG and scaling blur a little; an edge band shows as
// a red column or row).
void expectOnlyMiddle(const PlayPicture& p, const std::string& what) {
  ASSERT_EQ(p.pixels.size(), p.byteCount()) << what;
  int wrong = 0;
  for (std::size_t i = 0; i + 3 < p.pixels.size(); i += 4) {
    const int b = p.pixels[i], r = p.pixels[i + 2];
    if (r > b) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << what << ": pixels of the picture's edge bands";
}

TEST(VideoPicture, StillAndThumbnailShowThePicturesMiddleAtTheirSizes) {
  struct Case {
    const char* name;
    std::function<std::string()> bytes;
  };
  const Case cases[] = {
      {"square JPEG (what the image host sends)", [] { return jpeg(500, 500); }},
      {"tall BMP", [] { return bmp(90, 400, false); }},
      {"very wide BMP", [] { return bmp(600, 100, false); }},
      {"paletted square BMP", [] { return bmp(200, 200, true); }},
      {"wide paletted BMP with an odd width", [] { return bmp(501, 99, true); }},
  };
  for (const Case& c : cases) {
    PlayPicture still, thumb;
    std::uint32_t color = 0;
    ASSERT_TRUE(media::decodeVideoPicture(c.bytes(), still, thumb, color)) << c.name;
    EXPECT_EQ(still.width, PlayItem::kVideoImageWidth) << c.name;
    EXPECT_EQ(still.height, PlayItem::kVideoImageHeight) << c.name;
    EXPECT_EQ(still.pixels.size(), PlayItem::kVideoImageBytes) << c.name;
    EXPECT_EQ(thumb.width, PlayItem::kVideoThumbWidth) << c.name;
    EXPECT_EQ(thumb.height, PlayItem::kVideoThumbHeight) << c.name;
    EXPECT_EQ(thumb.pixels.size(), PlayItem::kVideoThumbBytes) << c.name;
    expectOnlyMiddle(still, std::string(c.name) + " still");
    expectOnlyMiddle(thumb, std::string(c.name) + " thumbnail");
    // The colour is the still's, a COLORREF (0x00BBGGRR): mostly blue.
    EXPECT_GT((color >> 16) & 0xFF, color & 0xFF) << c.name << " colour " << std::hex << color;
  }
}

TEST(VideoPicture, BytesThatAreNoPictureLeaveTheItemAlone) {
  const std::string good = bmp(64, 36, false);
  for (const std::string& bytes :
       {std::string(), std::string("<html>not found</html>"), good.substr(0, 60)}) {
    PlayPicture still, thumb;
    std::uint32_t color = 7;
    EXPECT_FALSE(media::decodeVideoPicture(bytes, still, thumb, color)) << bytes.size();
    EXPECT_TRUE(still.empty());
    EXPECT_TRUE(thumb.empty());
  }
}

}  // namespace
