#pragma once
// Album pictures drawn in code: a two-colour gradient, a record with its grooves and label, and a
// few stripes whose angle comes from the album's seed.
#include <cstdint>

#include "service/encoder.h"

namespace service {

RgbImage drawAlbumCover(std::uint32_t seed, std::uint32_t colour, int size);

}  // namespace service
