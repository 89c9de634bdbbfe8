/*
 * Paints an album cover into a size×size RGB buffer, three bytes per pixel in row order. Each
 * pixel blends diagonally from the given colour to a second colour derived from it, is brightened
 * or darkened by stripes whose angle and count come from the seed, and is then overwritten where
 * it falls on a record disc.
 */
#include "service/picture.h"

#include <algorithm>
#include <cmath>

namespace service {

RgbImage drawAlbumCover(std::uint32_t seed, std::uint32_t colour, int size) {
  RgbImage image;
  image.width = image.height = size;
  image.pixels.resize(static_cast<size_t>(size) * size * 3);
  const double r0 = (colour >> 16) & 255, g0 = (colour >> 8) & 255, b0 = colour & 255;
  // The second gradient colour: the first one turned around the colour wheel.
  const double r1 = b0 * 0.6 + 40, g1 = r0 * 0.5 + 30, b1 = g0 * 0.7 + 60;
  // Stripe angle in radians from seed % 180 degrees; seed 200 gives 20°.
  const double angle = (seed % 180) * 3.14159265358979 / 180.0;
  const double ca = std::cos(angle), sa = std::sin(angle);
  // Between 3 and 7 stripes; seed 200 gives 3 + 0 = 3.
  const double stripes = 3 + seed % 5;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double u = static_cast<double>(x) / size, v = static_cast<double>(y) / size;
      // The blend runs from 0 at the top-left pixel to (size−1)/size at the bottom-right, since u
      // and v stay below 1.
      const double mix = std::clamp((u + v) / 2, 0.0, 1.0);
      double r = r0 * (1 - mix) + r1 * mix, g = g0 * (1 - mix) + g1 * mix, b = b0 * (1 - mix) + b1 * mix;
      // Soft diagonal stripes.
      const double s = std::sin((u * ca + v * sa) * stripes * 2 * 3.14159265358979);
      // Light stays between 0.88 and 1.12; anything pushed past 255 is clamped when stored.
      const double light = 1.0 + 0.12 * s;
      r *= light, g *= light, b *= light;
      // The record: dark disc with grooves, coloured label, spindle hole.
      const double dx = u - 0.62, dy = v - 0.55, d = std::sqrt(dx * dx + dy * dy);
      // Disc centred at (0.62, 0.55) in image fractions, radius 0.36; label inside 0.12, hole
      // inside 0.015.
      if (d < 0.36) {
        // The sine of the distance draws rings, giving greys between 18 and 32.
        const double groove = 0.5 + 0.5 * std::sin(d * 260);
        r = g = b = 18 + 14 * groove;
        if (d < 0.12) r = r0 * 0.9 + 20, g = g0 * 0.9 + 20, b = b0 * 0.9 + 20;
        if (d < 0.015) r = g = b = 240;
      }
      auto* p = &image.pixels[(static_cast<size_t>(y) * size + x) * 3];
      p[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
      p[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0, 255.0));
      p[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
    }
  }
  return image;
}

}  // namespace service
