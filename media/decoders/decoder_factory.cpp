/*
 * Maps a codec number to its FFmpeg decoder and runs init. It returns null, deleting the object,
 * for an unknown codec or a failed init. releaseDecoder closes the decoder, then deletes it.
 */
#include "media/decoders/audio_decoder.h"
#include "media/decoders/decoder.h"
#include "media/decoders/video_decoder.h"

namespace media {

ICFDecoder* CFT::createDecoder(std::int32_t codec) {
  ICFDecoder* d = nullptr;
  switch (codec) {
    case CCFT_CODEC_AAC:
    // Both AAC numbers share the AAC decoder.
    case CCFT_CODEC_MP4_AAC: d = new CFAACDec; break;
    case CCFT_CODEC_MPEG_LAYER1:
    case CCFT_CODEC_MPEG_LAYER2:
    // All three MPEG audio layers use the MP3 decoder class.
    case CCFT_CODEC_MPEG_LAYER3: d = new CFMP3Dec; break;
    case CCFT_CODEC_OPUS: d = new CFOPUSDec; break;
    case CCFT_CODEC_MJPEG: d = new CFMJPEGDec; break;
    case CCFT_CODEC_H264: d = new CFH264Dec; break;
    default: return nullptr;
  }
  if (d->init() < 0) {
    delete d;
    return nullptr;
  }
  return d;
}

void CFT::releaseDecoder(ICFDecoder* decoder) {
  if (!decoder) return;
  decoder->close();
  delete decoder;
}

}  // namespace media
