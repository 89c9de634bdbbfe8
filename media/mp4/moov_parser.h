#pragma once
// The movie box into the movie record and its track tables, then the sample order of the file
// rebuilt from the chunk offsets and sample sizes (see sample_table.h).
#include <cstdint>
#include <span>

#include "media/mp4/mp4_movie.h"

namespace media::mp4 {

// `moov` is the whole box, header included. `movie.majorBrand` and `movie.fileSize` are set by the
// caller first. 0 on success or one of the errors in mp4_movie.h; diagnostics go to stdout.
int parseMoov(std::span<const std::uint8_t> moov, Movie& movie);

// The sample entries of one 'stsd' payload into `track` (sample_esds.cpp).
int parseSampleDescriptions(std::span<const std::uint8_t> stsd, std::uint32_t majorBrand, Track& track);
// The descriptors of an 'esds' payload (after its version and flags).
int parseEsds(std::span<const std::uint8_t> descriptors, Track& track);

}  // namespace media::mp4
