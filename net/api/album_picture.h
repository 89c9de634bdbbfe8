#pragma once
// The small album picture of a song: fetched from the address the stream information gives and
// made into the 70 x 70 BGRA pixels and the colour a play item keeps.
#include <cstdint>
#include <string>

#include "store/play_item.h"

namespace net::api {

// GET the address (scheme included) and decode it, whatever kind of picture the image host sent
// (told by the bytes). False when the fetch fails or the bytes are no picture.
bool fetchAlbumPicture(const std::string& url, PlayPicture& picture, std::uint32_t& color);

}  // namespace net::api
