/*
 * Opens a file through the container factory, parses it, and copies or prints what its records
 * hold, closing the container before returning. readLocalTags keeps the three tags as UTF-8, along
 * with the duration and the picture. describeContainer renders the media, first-track and stream
 * records as key: value lines.
 */
#include "media/containers/tag_reader.h"

#include <cstdio>

#include "media/containers/codec.h"
#include "media/containers/container_factory.h"
#include "media/containers/tag_text.h"

namespace media {

std::optional<LocalTags> readLocalTags(const std::string& path) {
  std::unique_ptr<ICContainer> container = createContainer(path);
  if (!container) return std::nullopt;
  LocalTags tags;
  // A negative parse result counts as failure. The tags stay empty and parsed stays false, but a
  // LocalTags is still returned because the file did open.
  if (container->parse() >= 0) {
    const MediaInfo& info = container->mediaInfo();
    tags.parsed = true;
    tags.title = tagText(info, TagField::Title);
    tags.artist = tagText(info, TagField::Artist);
    tags.album = tagText(info, TagField::Album);
    tags.durationMs = info.durationMs;
    tags.pictureKind = info.pictureKind;
    // Assigning the vector copies the picture bytes, so the result outlives the container closed
    // below.
    tags.picture = info.picture;
  }
  container->close();
  return tags;
}

namespace {

void line(std::string& out, const char* key, const std::string& value) {
  out += key;
  out += ": ";
  out += value;
  out += '\n';
}

std::string num(long long v) { return std::to_string(v); }

const char* pictureName(PictureKind k) {
  switch (k) {
    case PictureKind::Bitmap: return "bitmap";
    case PictureKind::Jpeg: return "jpeg";
    case PictureKind::Gif: return "gif";
    case PictureKind::Png: return "png";
    default: return "none";
  }
}

}  // namespace

std::string describeContainer(const std::string& path, const std::string& mime, bool& ok) {
  std::string out;
  // The class name is looked up apart from creating the container, so the first line names it even
  // when opening fails.
  std::string_view cls = containerClassFor(path, mime);
  std::unique_ptr<ICContainer> container = createContainer(path, mime);
  ok = container != nullptr;
  line(out, "container", cls.empty() ? "none" : std::string(cls));
  if (!container) {
    line(out, "open", "failed");
    return out;
  }
  // The parse result is printed whatever its sign. The records below are printed even after a
  // failed parse.
  std::int64_t parsed = container->parse();
  line(out, "parse", num(parsed));
  const MediaInfo& info = container->mediaInfo();
  line(out, "text kind", info.textKind == TextKind::Utf8 ? "1 (utf-8)" : "0 (raw)");
  line(out, "title", tagText(info, TagField::Title));
  line(out, "artist", tagText(info, TagField::Artist));
  line(out, "album", tagText(info, TagField::Album));
  line(out, "stream size", num(info.streamSize));
  line(out, "duration ms", num(info.durationMs));
  line(out, "picture", std::string(pictureName(info.pictureKind)) + " " + num(info.pictureLength()) + " bytes");
  // Only the first track is described, and only when the container returns one.
  if (const TrackInfo* t = container->trackInfo(0)) {
    line(out, "track type", num(static_cast<int>(t->type)));
    line(out, "codec", num(t->codec) + " (" + codecName(t->codec) + ")");
    line(out, "profile", num(t->profile));
    line(out, "config bytes", num(static_cast<long long>(t->config.length())));
    line(out, "bit rate", num(t->bitRate));
    char rate[32];
    // The rate is printed with two decimals: 44100 becomes 44100.00.
    std::snprintf(rate, sizeof rate, "%.2f", t->rate);
    line(out, "rate", rate);
    line(out, "clock", num(t->clock));
    line(out, "channels", num(t->channels));
    line(out, "bits per sample", num(t->bitsPerSample));
  }
  const StreamInfo& s = container->streamInfo();
  line(out, "media data offset", num(s.mediaDataOffset));
  line(out, "media data size", num(s.mediaDataSize));
  line(out, "trailing size", num(s.trailingSize));
  line(out, "total frames", num(s.totalFrames));
  line(out, "tracks", num(s.trackCount));
  line(out, "largest sample", num(s.largestSample));
  line(out, "decoded frame size", num(s.decodedFrameSize));
  container->close();
  return out;
}

}  // namespace media
