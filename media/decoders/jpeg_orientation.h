#pragma once
// The EXIF Orientation (1..8) of a JPEG picture, or 0 when it has none.
#include <cstddef>
#include <cstdint>

namespace media {

int jpegOrientation(const std::uint8_t* jpeg, std::size_t length);

// The clockwise turn that shows a picture of that orientation upright: 180 for 3, 270 for 6, 90
// for 8, otherwise 0.
int rotationForOrientation(int orientation);

}  // namespace media
