#pragma once
// The small album picture of a song: fetched from the address the stream information gives and
// made into the 70 x 70 BGRA pixels a play item keeps.
#include <string>

#include "store/play_item.h"

namespace net::api {

// GET the address (scheme included) and decode it. False when the fetch fails or the bytes are
// not a PNG picture.
bool fetchAlbumPicture(const std::string& url, PlayPicture& picture);
// Decodes a PNG and scales it to width x height (area average). False when not a PNG.
bool decodeAlbumPicture(const std::string& bytes, int width, int height, PlayPicture& picture);

}  // namespace net::api
