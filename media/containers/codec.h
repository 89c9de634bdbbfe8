#pragma once
// Codec identifiers that containers report in their track records and that the decoder factory
// accepts. The numbers are stable: they travel between the containers, the decoders and the
// pipeline, so new codecs only ever get new numbers.
#include <cstdint>

enum _CCFT_CODEC : std::int32_t {
  CCFT_CODEC_NONE = 0,
  CCFT_CODEC_PCM = 1000,         // uncompressed PCM from QuickTime 'sowt'/'twos'
  CCFT_CODEC_WAV_PCM = 1001,     // PCM (or another sample format) in a WAV file
  CCFT_CODEC_VORBIS = 1006,
  CCFT_CODEC_SPEEX = 1015,
  CCFT_CODEC_FLAC = 1016,
  CCFT_CODEC_AAC = 1017,         // raw AAC accepted by the decoder factory
  CCFT_CODEC_MP4_AAC = 1018,     // AAC from an MP4 'mp4a' (object type 0x40 or 0x41)
  CCFT_CODEC_1019 = 1019,        // accepted by the MP4 container's codec queries only
  CCFT_CODEC_AMR_NB = 1020,
  CCFT_CODEC_MPEG_LAYER1 = 1021,
  CCFT_CODEC_MPEG_LAYER2 = 1022,
  CCFT_CODEC_MPEG_LAYER3 = 1023,
  CCFT_CODEC_MS_ADPCM = 1026,
  CCFT_CODEC_IMA_ADPCM = 1030,
  CCFT_CODEC_QDMC = 1031,
  CCFT_CODEC_QDM2 = 1032,
  CCFT_CODEC_DV_AUDIO = 1033,
  CCFT_CODEC_QCELP = 1034,
  CCFT_CODEC_EAC3 = 1035,
  CCFT_CODEC_AC3 = 1036,
  CCFT_CODEC_OPUS = 1037,
  CCFT_CODEC_2000 = 2000,        // accepted by the MP4 and MPEG containers' codec queries only
  CCFT_CODEC_MJPEG = 2001,
  CCFT_CODEC_2002 = 2002,
  CCFT_CODEC_2003 = 2003,
  CCFT_CODEC_MPEG4_VIDEO = 2004,
  CCFT_CODEC_H263 = 2005,
  CCFT_CODEC_H264 = 2006,
  CCFT_CODEC_RPZA = 2012,
  CCFT_CODEC_SORENSON1 = 2015,
  CCFT_CODEC_SORENSON3 = 2017,
  CCFT_CODEC_JPEG = 2019,
  CCFT_CODEC_PNG = 2020,
  CCFT_CODEC_VP60 = 2021,
  CCFT_CODEC_VP61 = 2022,
  CCFT_CODEC_VP62 = 2023,
  CCFT_CODEC_VP6F = 2024,
  CCFT_CODEC_VP6A = 2025,
};

namespace media {

// Profiles reported in TrackInfo::profile. AAC and H.264 map their object type / profile_idc to
// these; every other codec reports kProfileDefault. WAV files put their sample format here instead.
inline constexpr std::int32_t kProfileDefault = 3003;

inline constexpr std::int32_t kWavFormatPcm = 0;
inline constexpr std::int32_t kWavFormatFloat = 1000;
inline constexpr std::int32_t kWavFormatALaw = 1001;
inline constexpr std::int32_t kWavFormatMuLaw = 1002;
inline constexpr std::int32_t kWavFormatOther = 9000;

// The readable name of a codec number, for diagnostics ("mp3", "flac", ...; "unknown" otherwise).
const char* codecName(std::int32_t codec);

}  // namespace media
