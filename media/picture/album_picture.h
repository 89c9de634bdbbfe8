#pragma once
// Turns an album picture — embedded in a local audio file, or fetched from the image host — into
// the play item's album image: 70 x 70 pixels, 32 bits in B, G, R, A order, and its representative
// colour (the average, as a COLORREF 0x00BBGGRR). The kind is told by the bytes (JPEG, PNG, GIF
// or BMP), never by a file name or a content type: image hosts serve either.
#include <cstdint>
#include <string>
#include <vector>

#include "store/play_item.h"

namespace media {

bool decodeAlbumPicture(const std::uint8_t* bytes, std::size_t size, PlayPicture& image, std::uint32_t& color);
inline bool decodeAlbumPicture(const std::vector<std::uint8_t>& bytes, PlayPicture& image, std::uint32_t& color) {
  return decodeAlbumPicture(bytes.data(), bytes.size(), image, color);
}
inline bool decodeAlbumPicture(const std::string& bytes, PlayPicture& image, std::uint32_t& color) {
  return decodeAlbumPicture(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), image, color);
}

// A music video's picture as the video list keeps it: the 124 x 70 still and the 71 x 40
// thumbnail (the middle of the picture cut to their wide shape), and the still's average colour.
bool decodeVideoPicture(const std::uint8_t* bytes, std::size_t size, PlayPicture& still, PlayPicture& thumb,
                        std::uint32_t& color);
inline bool decodeVideoPicture(const std::string& bytes, PlayPicture& still, PlayPicture& thumb,
                               std::uint32_t& color) {
  return decodeVideoPicture(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), still, thumb,
                            color);
}

}  // namespace media
