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

}  // namespace media
