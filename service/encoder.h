#pragma once
// Encoding the synthesised catalogue with libavcodec: songs as MP3 (192 or 320 kbit/s) and FLAC
// with their tags, album pictures as PNG and JPEG. Files are written under a temporary name and
// renamed into place, so a reader never sees half a file even when two services share a
// catalogue folder.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "service/synth.h"

namespace service {

// Preview: the first minute of a song at 192 kbit/s, what guests and members without a plan hear.
enum class AudioFormat { Mp3_192, Mp3_320, Flac, Preview };

struct AudioTags {
  std::string title;
  std::string artist;
  std::string album;
  int track = 0;
};

// `cancel`, when given and set, stops the encoding early (nothing is written).
bool encodeSong(const std::string& path, AudioFormat format, const SongRecipe& recipe, const AudioTags& tags,
                std::string& error, const std::atomic<bool>* cancel = nullptr);

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // RGB24, rows top to bottom
};

enum class ImageFormat { Png, Jpeg };

bool encodeImage(const std::string& path, ImageFormat format, const RgbImage& image, std::string& error);

}  // namespace service
