#pragma once
// Turns the picture embedded in a local audio file (JPEG, PNG, GIF or BMP bytes) into the play
// item's album image: 70 x 70 pixels, 32 bits in B, G, R, A order, and its representative colour
// (the average, as a COLORREF 0x00BBGGRR).
#include <cstdint>
#include <vector>

#include "store/play_item.h"

namespace playqueue {

bool decodeAlbumPicture(const std::vector<std::uint8_t>& bytes, PlayPicture& image, std::uint32_t& color);

}  // namespace playqueue
