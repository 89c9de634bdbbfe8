#include "media/containers/container_factory.h"

#include <strings.h>

#include "media/containers/flac_container.h"
#include "media/containers/mp3_container.h"
#include "media/containers/mp4_container.h"
#include "media/containers/mpeg_container.h"
#include "media/containers/ogg_container.h"
#include "media/containers/wave_container.h"

namespace media {
namespace {

enum class Kind { None, MP3, Wave, MPEG, MP4, FLAC, OGG };

// Case-insensitive equality of two views. The length goes to strncasecmp, so neither view needs a
// terminator, and views of different lengths never match.
bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool endsWithNoCase(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && equalsNoCase(text.substr(text.size() - end.size()), end);
}

// The MIME type is checked first; an empty or unrecognised one falls through to the name. Name
// checks only look at the last characters and need no dot, so "song.mp3?x=1" is cut to "song.mp3"
// and matches mp3.
Kind kindFor(const std::string& path, std::string_view mime) {
  if (!mime.empty()) {
    if (equalsNoCase(mime, "audio/mpeg")) return Kind::MP3;
    if (equalsNoCase(mime, "audio/x-wav")) return Kind::Wave;
    if (equalsNoCase(mime, "video/mp4")) return Kind::MP4;
    if (equalsNoCase(mime, "audio/ogg")) return Kind::OGG;
  }
  // Paths of five characters or fewer give no kind, so "a.mp3" (five) is rejected while "ab.mp3"
  // (six) is accepted.
  if (path.size() <= 5) return Kind::None;
  // A query part of an address is not part of the name. Long paths are compared whole: only
  // their ending matters.
  std::string_view name(path);
  // rfind cuts at the last '?', so everything before it stays part of the name, earlier question
  // marks included.
  if (auto q = name.rfind('?'); q != std::string_view::npos) name = name.substr(0, q);
  if (endsWithNoCase(name, "mp3")) return Kind::MP3;
  if (endsWithNoCase(name, "wav")) return Kind::Wave;
  // MPEG layer 1 and 2 endings choose the MPEG container rather than the MP3 one.
  if (endsWithNoCase(name, "mp2") || endsWithNoCase(name, "mp1")) return Kind::MPEG;
  if (endsWithNoCase(name, "mp4")) return Kind::MP4;
  if (endsWithNoCase(name, "flac")) return Kind::FLAC;
  if (endsWithNoCase(name, "ogg")) return Kind::OGG;
  return Kind::None;
}

// Each call builds a new, unopened instance of the kind; None gives null.
std::unique_ptr<ICContainer> make(Kind kind) {
  switch (kind) {
    case Kind::MP3: return std::make_unique<MP3Container>();
    case Kind::Wave: return std::make_unique<WaveContainer>();
    case Kind::MPEG: return std::make_unique<MPEGContainer>();
    case Kind::MP4: return std::make_unique<MP4Container>();
    case Kind::FLAC: return std::make_unique<FLACContainer>();
    case Kind::OGG: return std::make_unique<OGGContainer>();
    case Kind::None: break;
  }
  return nullptr;
}

}  // namespace

std::string_view containerClassFor(const std::string& path, std::string_view mime) {
  switch (kindFor(path, mime)) {
    case Kind::MP3: return "MP3Container";
    case Kind::Wave: return "WaveContainer";
    case Kind::MPEG: return "MPEGContainer";
    case Kind::MP4: return "MP4Container";
    case Kind::FLAC: return "FLACContainer";
    case Kind::OGG: return "OGGContainer";
    case Kind::None: break;
  }
  return {};
}

std::unique_ptr<ICContainer> createContainer(const std::string& path, std::string_view mime) {
  std::unique_ptr<ICContainer> container = make(kindFor(path, mime));
  if (!container || !container->supportsMode(kModeRead)) return nullptr;
  if (path.size() >= 7 && ::strncasecmp(path.c_str(), "http://", 7) == 0) return container;
  if (!container->open(path, "rb")) return nullptr;
  return container;
}

}  // namespace media
