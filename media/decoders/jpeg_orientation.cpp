/*
 * Reads the EXIF Orientation tag from a JPEG through libexif, and maps an orientation to the
 * clockwise turn that shows it upright.
 */
#include "media/decoders/jpeg_orientation.h"

#include <libexif/exif-data.h>

namespace media {

int jpegOrientation(const std::uint8_t* jpeg, std::size_t length) {
  // Null, tiny or over-1-GiB input gives 0; the upper bound also keeps the cast to unsigned int
  // exact.
  if (!jpeg || length < 4 || length > (1u << 30)) return 0;
  ExifData* data = exif_data_new_from_data(jpeg, static_cast<unsigned int>(length));
  if (!data) return 0;
  int orientation = 0;
  // The first IFD holding a short Orientation value wins.
  for (int ifd = 0; ifd < EXIF_IFD_COUNT && !orientation; ++ifd) {
    ExifEntry* e = exif_content_get_entry(data->ifd[ifd], EXIF_TAG_ORIENTATION);
    if (e && e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->size >= 2)
      orientation = exif_get_short(e->data, exif_data_get_byte_order(data));
  }
  exif_data_unref(data);
  // Values outside 1..8 count as no orientation.
  return orientation >= 1 && orientation <= 8 ? orientation : 0;
}

int rotationForOrientation(int orientation) {
  switch (orientation) {
    case 3: return 180;
    case 6: return 270;
    case 8: return 90;
    default: return 0;
  }
}

}  // namespace media
