/*
 * Reads ID3 tags into MediaInfo. readId3v1 takes the fixed 128-byte trailer. decodeId3v2Header
 * validates the 10-byte header and computes the tag length, then readId3v2Frames walks the frames
 * in file order, uses fieldOfFrame to map each frame id to title, artist, album or picture, and
 * hands pictures to takePicture. The front-cover flag lives for one walk, so the cover choice
 * applies within a single tag.
 */
#include "media/containers/id3_tag.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace media {
namespace {

// Syncsafe integers keep 7 bits per byte: 00 00 02 01 gives 2 × 128 + 1 = 257.
std::uint32_t syncsafe32(const std::uint8_t* p) {
  return (std::uint32_t(p[0] & 0x7F) << 21) | ((p[1] & 0x7F) << 14) | ((p[2] & 0x7F) << 7) | (p[3] & 0x7F);
}

// True when no byte has its top bit set, which is required before the bytes can be read as
// syncsafe.
bool isSyncsafe(const std::uint8_t* p) { return ((p[0] | p[1] | p[2] | p[3]) & 0x80) == 0; }

enum class Field { None, Title, Artist, Album, Picture };

// Exact, case-sensitive match on the 3- or 4-character frame id.
Field fieldOfFrame(std::string_view id) {
  static constexpr std::string_view kTitle[] = {"TT1", "TT2", "TT3", "TIT1", "TIT2", "TIT3"};
  static constexpr std::string_view kArtist[] = {"TP1", "TP2", "TP3", "TP4", "TPE1", "TPE2", "TPE3", "TPE4"};
  // "TAL" is the album frame of version 2.2; versions 2.3 and 2.4 call it "TALB".
  static constexpr std::string_view kAlbum[] = {"TAL", "TALB", "TOAL"};
  for (auto t : kTitle)
    if (id == t) return Field::Title;
  for (auto t : kArtist)
    if (id == t) return Field::Artist;
  for (auto t : kAlbum)
    if (id == t) return Field::Album;
  if (id == "APIC" || id == "PIC") return Field::Picture;
  return Field::None;  // "TLE"/"TLEN" and everything else
}

// Offset just past a NUL terminator that starts at or after `from` (two zero bytes at an even
// distance from `from` for the UTF-16 encodings); data.size() when there is none.
std::size_t skipTerminated(const std::vector<std::uint8_t>& data, std::size_t from, bool wide) {
  if (!wide) {
    for (std::size_t i = from; i < data.size(); ++i)
      if (data[i] == 0) return i + 1;
    return data.size();
  }
  // For UTF-16 the zero pair is only tested at even steps from `from`, so a zero high byte of one
  // character followed by a zero low byte of the next is not taken as the end.
  for (std::size_t i = from; i + 1 < data.size(); i += 2)
    if (data[i] == 0 && data[i + 1] == 0) return i + 2;
  return data.size();
}

// Frame layout: an encoding byte, then the image format (three fixed letters in version 2.2, a
// NUL-terminated MIME type otherwise), a picture-type byte, a description in the frame's encoding,
// and the image bytes up to the end of the frame. Encodings 1 and 2 are UTF-16, so their
// description ends in two zero bytes.
void takePicture(const std::vector<std::uint8_t>& data, bool v22, MediaInfo& info, bool& haveFrontCover) {
  if (data.size() < 2) return;
  bool wide = data[0] == 1 || data[0] == 2;
  std::size_t pos = 1;
  std::string_view mime;
  if (v22) {
    if (data.size() < 5) return;
    mime = std::string_view(reinterpret_cast<const char*>(data.data()) + 1, 3);
    pos = 4;
  } else {
    std::size_t end = skipTerminated(data, 1, false);
    // end points just past the NUL, so end - 2 drops both the NUL and the encoding byte:
    // "image/png" followed by NUL from offset 1 gives end 11 and a 9-character type.
    mime = std::string_view(reinterpret_cast<const char*>(data.data()) + 1, end > 1 ? end - 2 : 0);
    if (end >= data.size()) return;
    pos = end;
  }
  if (pos >= data.size()) return;
  std::uint8_t pictureType = data[pos++];
  pos = skipTerminated(data, pos, wide);
  // When nothing follows the description there are no image bytes, so the frame is ignored.
  if (pos >= data.size()) return;
  PictureKind kind = pictureKindOfMime(mime);
  // An unknown image format is dropped without changing the cover choice.
  if (kind == PictureKind::None) return;
  // The first picture wins, unless a later one is the front cover and the first was not.
  if (!info.picture.empty() && (haveFrontCover || pictureType != 3)) return;
  info.picture.assign(data.begin() + static_cast<std::ptrdiff_t>(pos), data.end());
  info.pictureKind = kind;
  haveFrontCover = pictureType == 3;
}

}  // namespace

// Lower-cases a copy and then matches whole strings; the short forms match version 2.2 formats
// such as "JPG" or "PNG" whatever their case.
PictureKind pictureKindOfMime(std::string_view mime) {
  std::string lower(mime);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "image/jpeg" || lower == "image/jpg" || lower == "jpg") return PictureKind::Jpeg;
  if (lower == "image/gif" || lower == "gif") return PictureKind::Gif;
  if (lower == "image/png" || lower == "png") return PictureKind::Png;
  if (lower == "image/bitmap" || lower == "image/bmp" || lower == "bmp") return PictureKind::Bitmap;
  return PictureKind::None;
}

// Title, artist and album are 30-byte fields at offsets 3, 33 and 63. strnlen stops at the first
// NUL or at 30, so an unterminated field keeps all 30 bytes. No other fields are read, and the
// cursor is left at the end of the file.
bool readId3v1(MediaFile& file, MediaInfo& info) {
  if (file.size() < 128 || !file.seek(file.size() - 128)) return false;
  std::uint8_t tag[128];
  if (!file.readExact(tag, sizeof tag) || std::memcmp(tag, "TAG", 3) != 0) return false;
  auto text = [&](int offset) {
    const char* p = reinterpret_cast<const char*>(tag + offset);
    return std::string_view(p, strnlen(p, 30));
  };
  setTextField(info.title, text(3));
  setTextField(info.artist, text(33));
  setTextField(info.album, text(63));
  return true;
}

// Accepts the "3DI" footer marker as well as "ID3", and rejects a version or revision byte of 0xFF
// and any size byte with its top bit set. Example: size bytes 00 00 02 01 with footer flag 0x10
// give 257 + 10 + 10 = 277. Reads ten bytes, which the caller must supply.
std::optional<Id3v2Header> decodeId3v2Header(const std::uint8_t* p) {
  bool header = std::memcmp(p, "ID3", 3) == 0;
  bool footer = std::memcmp(p, "3DI", 3) == 0;
  if (!header && !footer) return std::nullopt;
  if (p[3] == 0xFF || p[4] == 0xFF || !isSyncsafe(p + 6)) return std::nullopt;
  Id3v2Header h;
  h.version = p[3];
  h.flags = p[5];
  h.length = static_cast<std::int64_t>(syncsafe32(p + 6)) + 10 + ((h.flags & 0x10) ? 10 : 0);
  return h;
}

void readId3v2Frames(MediaFile& file, const Id3v2Header& header, MediaInfo& info) {
  if (header.version < 2 || header.version > 4) return;
  const bool v22 = header.version == 2;
  const int headerBytes = v22 ? 6 : 10;
  // Frames live between the 10-byte tag header and the footer (if any), and never past the file.
  std::int64_t end = std::min(header.length - ((header.flags & 0x10) ? 10 : 0), file.size());
  std::int64_t pos = 10;

  if (!v22 && (header.flags & 0x40)) {  // extended header
    std::uint8_t raw[4];
    if (!file.seek(pos) || !file.readExact(raw, 4)) return;
    // Version 2.3 gives the size after the size field; 2.4 a syncsafe size including it.
    std::int64_t extended = header.version == 3 ? std::int64_t(be32(raw)) + 4 : syncsafe32(raw);
    // The walk jumps past the extended header; if that lands beyond `end`, the loop condition ends
    // the walk at once.
    pos += extended;
  }

  bool frontCover = false;
  std::uint8_t fh[10];
  // Each pass reads one frame header: 6 bytes (3-byte id, 24-bit size) in version 2.2, or 10 bytes
  // (4-byte id, 32-bit size, two flag bytes) otherwise.
  while (pos + headerBytes <= end) {
    if (!file.seek(pos) || !file.readExact(fh, static_cast<std::size_t>(headerBytes))) return;
    if (fh[0] == 0) return;  // padding
    std::string_view id(reinterpret_cast<const char*>(fh), v22 ? 3 : 4);
    std::int64_t size;
    if (v22) {
      size = be24(fh + 3);
    } else if (header.version == 4 && isSyncsafe(fh + 4)) {
      size = syncsafe32(fh + 4);
    } else {
      size = be32(fh + 4);
    }
    std::int64_t dataPos = pos + headerBytes;
    if (size > end - dataPos) return;  // a frame beyond its tag: the rest is not trustworthy
    pos = dataPos + size;
    // A frame under 2 bytes has no room for an encoding byte plus text, so it is skipped; pos
    // already points past it.
    if (size < 2) continue;

    Field field = fieldOfFrame(id);
    if (field == Field::None) continue;
    if (field == Field::Picture) {
      // Pictures above kMaxPictureBytes are skipped without being read; pos already points past
      // them.
      if (size > kMaxPictureBytes) continue;
      std::vector<std::uint8_t> data = file.readBytes(static_cast<std::size_t>(size));
      // readBytes returns empty only when fewer bytes remain than the frame claims, and then the
      // walk ends.
      if (data.empty()) return;
      takePicture(data, v22, info, frontCover);
      continue;
    }
    // Text goes into a kTextSize buffer, so a longer frame is cut to its first kTextSize bytes;
    // value then skips the encoding byte and keeps the rest raw.
    std::uint8_t text[MediaInfo::kTextSize];
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(size, sizeof text));
    if (!file.readExact(text, want)) return;
    std::string_view value(reinterpret_cast<const char*>(text) + 1, want - 1);
    auto& target = field == Field::Title ? info.title : field == Field::Artist ? info.artist : info.album;
    setTextField(target, value);
  }
}

}  // namespace media
