/*
 * Maps a codec constant to a short lowercase name; both AAC constants share "aac", and any value
 * not listed yields "unknown" instead of null.
 */
#include "media/containers/codec.h"

namespace media {

const char* codecName(std::int32_t codec) {
  switch (codec) {
    case CCFT_CODEC_PCM: return "pcm";
    case CCFT_CODEC_WAV_PCM: return "wav";
    case CCFT_CODEC_VORBIS: return "vorbis";
    case CCFT_CODEC_SPEEX: return "speex";
    case CCFT_CODEC_FLAC: return "flac";
    case CCFT_CODEC_AAC:
    case CCFT_CODEC_MP4_AAC: return "aac";
    case CCFT_CODEC_AMR_NB: return "amr-nb";
    case CCFT_CODEC_MPEG_LAYER1: return "mp1";
    case CCFT_CODEC_MPEG_LAYER2: return "mp2";
    case CCFT_CODEC_MPEG_LAYER3: return "mp3";
    case CCFT_CODEC_MS_ADPCM: return "ms-adpcm";
    case CCFT_CODEC_IMA_ADPCM: return "ima-adpcm";
    case CCFT_CODEC_EAC3: return "e-ac-3";
    case CCFT_CODEC_AC3: return "ac-3";
    case CCFT_CODEC_OPUS: return "opus";
    case CCFT_CODEC_MJPEG: return "mjpeg";
    case CCFT_CODEC_MPEG4_VIDEO: return "mpeg4";
    case CCFT_CODEC_H263: return "h263";
    case CCFT_CODEC_H264: return "h264";
    // Callers may print the result directly, since each path returns a static string that is never
    // null.
    default: return "unknown";
  }
}

}  // namespace media
