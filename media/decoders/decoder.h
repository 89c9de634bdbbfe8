#pragma once
// One interface for every decoder of the video pipeline, created by codec number through CFT.
// Calling order: CFT::createDecoder (which runs init), configure, getFormat, then decode and
// getFormat per input sample, and CFT::releaseDecoder (close, then destroy) at the end.
#include <cstdint>

#include "media/containers/codec.h"
#include "media/containers/records.h"

namespace media {

// What the pipeline tells a decoder about the stream (the fields the container knows).
struct DecoderInput {
  std::int32_t useConfig = 0;  // audio: 1 = initialise from the configuration blob's first item
  std::int32_t reserved[2] = {};
  std::int32_t rateOrWidth = 0;       // sample rate, or picture width
  std::int32_t channelsOrHeight = 0;  // channels, or picture height
  std::int32_t bitsPerSample = 0;
  std::int32_t bitRate = 0;
};

// What a decoder reports (audio fields or video fields; the other half stays 0).
struct DecoderOutput {
  std::int32_t kept[2] = {};     // the first two input fields, as configured
  std::int32_t decodedBytes = 0;  // audio: PCM bytes of the last decode; video: one picture's size
  std::int32_t sampleRate = 0;
  std::int32_t channels = 0;
  std::int32_t bitsPerSample = 0;  // audio: 16
  std::int32_t byteRate = 0;
  std::int32_t width = 0, height = 0;
  std::int32_t pixelFormat = 0;    // kPixelFormat*
  std::int32_t bitsPerPixel = 0;
  std::int32_t frameType = 0;      // kFrame*
  std::int32_t orientation = 0;    // EXIF Orientation (Motion JPEG), else 0
};

inline constexpr std::int32_t kPixelFormatRgb = 1002;     // H.264 pictures as BGRX
inline constexpr std::int32_t kPixelFormatJpeg32 = 1005;  // Motion JPEG pictures as BGRX
inline constexpr std::int32_t kPixelFormatGrey = 1009;

inline constexpr std::int32_t kFrameNone = 0;
inline constexpr std::int32_t kFrameI = 1;
inline constexpr std::int32_t kFrameP = 2;
inline constexpr std::int32_t kFrameB = 3;
inline constexpr std::int32_t kFrameSps = 1001;  // the input was a sequence parameter set
inline constexpr std::int32_t kFramePps = 1002;  // the input was a picture parameter set

// The largest picture the pipeline's buffers hold: 1920 x 1080 x 4 bytes.
inline constexpr std::int32_t kMaxPictureBytes = 8294400;

class ICFDecoder {
public:
  virtual ~ICFDecoder() = default;
  // Prepares the codec library; negative on failure.
  virtual int init() = 0;
  // The stream's configuration blob and parameters; negative on failure.
  virtual int configure(const CodecConfig& config, const DecoderInput& input) = 0;
  // The output format and the last decode's result.
  virtual int getFormat(DecoderOutput& out) = 0;
  // Decodes one sample. Audio: the input bytes taken; video: the picture bytes written (BGRX,
  // width x height x 4, rows top-down, when `convert` is set). 0 when nothing came out yet,
  // negative on a codec error. An empty input asks for a picture still held inside the decoder
  // (the end of the stream): 0 when none is left.
  virtual int decode(const std::uint8_t* input, int length, std::uint8_t* output, int capacity, bool* keyFrame,
                     bool convert) = 0;
  // Forgets everything buffered (after a seek); the configuration stays.
  virtual void flush() = 0;
  // Releases the codec library's state.
  virtual void close() = 0;
};

class CFT {
public:
  // A new decoder for `codec` with init() done, or null for a codec without a decoder or a failed
  // init. The caller releases it with releaseDecoder.
  static ICFDecoder* createDecoder(std::int32_t codec);
  // close() then destroy; null is ignored.
  static void releaseDecoder(ICFDecoder* decoder);
  CFT& operator=(const CFT&) { return *this; }
};

}  // namespace media
