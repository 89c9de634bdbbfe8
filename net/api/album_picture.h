#pragma once
// The small picture of a song or a music video: fetched from the address the service gives and
// made into the BGRA pixels and the colour a play item keeps.
#include <cstdint>
#include <string>

#include "store/play_item.h"

namespace net::api {

// GET the address (scheme included) and decode it, whatever kind of picture the image host sent
// (told by the bytes). False when the fetch fails or the bytes are no picture.
bool fetchAlbumPicture(const std::string& url, PlayPicture& picture, std::uint32_t& color);

// The same for a music video's picture: its 124 x 70 still, 71 x 40 thumbnail and colour.
bool fetchVideoPicture(const std::string& url, PlayPicture& still, PlayPicture& thumb, std::uint32_t& color);

}  // namespace net::api
