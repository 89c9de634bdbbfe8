/*
 * Builds a fixed demo catalogue in the constructor, deriving each song's id, track number, flags,
 * lyrics and synthesis recipe from a row table, and answers lookups by linear search. Files are
 * made on demand: prepare draws missing album covers, and songFile encodes a song in a requested
 * format only if the file is absent. Concurrent requests for one file are serialised by a per-name
 * in-process mutex and then by an exclusive lock file, with the existence check repeated once both
 * are held. Lyrics are rendered either as "<br>"-joined plain text or as a timed, escaped
 * script-style object.
 */
#include "service/catalogue.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "service/picture.h"

namespace service {

namespace fs = std::filesystem;

namespace {

// An exclusive lock on a lock file, held for the object's life (released when the file closes).
class FileLock {
public:
  // Creates the lock file if needed and blocks in flock until the exclusive lock is granted; if
  // open fails, fd_ stays negative and no lock is taken.
  explicit FileLock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FileLock() {
    // Closing the descriptor is what releases the flock.
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

private:
  int fd_;
};

// One song's source data; tempo, minor and style feed the synthesis recipe unchanged.
struct SongRow {
  const char* title;
  int album;  // index into the album table
  int seconds;
  const char* flags;  // letters: a adult, n no licence, p preview, $ paid plan, s not streamable,
                      // d not downloadable, h held back, v has a video, L synchronised lyrics,
                      // l plain lyrics only
  int tempo;
  bool minor;
  int style;
};

// Lines reused by the lyric songs; each song takes a window of them so texts differ.
const char* const kLyricLines[] = {
    "창문 너머 푸른 아침이 와요",
    "Morning light on the river, slow and wide",
    "우리의 노래는 아직 끝나지 않았어",
    "Hold on, hold on, the night is young",
    "바람이 불면 너를 생각해",
    "Every road leads back to you, \"somehow\"",
    "별빛 아래, 조용히 걸어가",
    "Lanterns in the harbour, one by one",
    "다시 만날 그날까지",
    "Sing it once again, and let it ring",
    "작은 손을 잡고 달려가",
    "Tomorrow & today, both the same",
};

}  // namespace

Catalogue::Catalogue(std::string folder) : folder_(std::move(folder)) {
  artists_ = {{"10000001", "하늘소리"}, {"10000002", "Blue Lantern"}, {"10000003", "별빛 악단"}, {"10000004", "Mina Park"}};
  albums_ = {
      {"20000001", "첫 번째 아침", "10000001", 0x3A7BD5, "20190315"},
      {"20000002", "Harbour Lights", "10000002", 0xE07A1F, "20200801"},
      {"20000003", "밤의 정원", "10000003", 0x6B3FA0, "20211124"},
      {"20000004", "City Echoes", "10000004", 0x1F9E7A, "20220610"},
      {"20000005", "겨울 편지", "10000001", 0xC0392B, "20230105"},
      {"20000006", "Long Road (Extended)", "10000002", 0x2C3E50, "20240420"},
  };
  // Row order fixes song ids: the first row becomes 30000001, the thirtieth 30000030.
  const SongRow rows[] = {
      {"새벽 산책", 0, 95, "Lv", 96, false, 0},
      {"푸른 창문", 0, 78, "L", 104, false, 0},
      {"Paper Boats", 0, 45, "L", 120, false, 0},
      {"기억의 계단", 0, 112, "Ll", 88, true, 1},
      {"Midnight Caller (Explicit)", 0, 84, "a", 124, true, 2},
      {"Lantern Song", 1, 66, "Lv", 110, false, 0},
      {"Tidewater", 1, 25, "", 100, false, 1},
      {"Restricted Cut", 1, 70, "n", 116, true, 0},
      {"Harbour Lights", 1, 101, "L", 92, false, 0},
      {"Gulls", 1, 18, "d", 140, false, 2},
      {"밤의 정원 (Preview)", 2, 88, "p", 76, true, 1},
      {"달빛 왈츠", 2, 57, "L", 90, false, 1},
      {"Pay Per Play", 2, 74, "$", 118, false, 0},
      {"Firefly", 2, 32, "", 128, false, 2},
      {"고요한 숲", 2, 120, "L", 70, true, 1},
      {"City Echoes", 3, 83, "v", 122, false, 2},
      {"After Hours (Explicit)", 3, 69, "aL", 98, true, 0},
      {"Neon Rain", 3, 58, "", 126, true, 2},
      {"지하철 2호선", 3, 90, "l", 112, false, 0},
      {"Skyline", 3, 76, "L", 108, false, 0},
      {"Rooftop", 3, 52, "s", 130, false, 2},
      {"Unlicensed Demo", 4, 61, "nd", 100, false, 0},
      {"겨울 편지", 4, 99, "L", 72, true, 1},
      {"첫눈", 4, 64, "", 84, false, 1},
      {"Withdrawn Track", 4, 60, "h", 100, false, 0},
      {"눈사람 (Preview)", 4, 80, "p", 102, false, 0},
      {"Snow Lantern", 4, 73, "l", 94, true, 1},
      {"Long Road", 5, 312, "L", 100, false, 0},
      {"Toll Road", 5, 66, "$", 110, true, 0},
      {"Homeward", 5, 105, "Lv", 86, false, 1},
  };
  std::map<int, int> trackOfAlbum;
  int n = 0;
  for (const auto& row : rows) {
    Song s;
    ++n;
    char id[16];
    std::snprintf(id, sizeof id, "%d", 30000000 + n);
    s.id = id;
    s.title = row.title;
    s.albumId = albums_[row.album].id;
    s.artistId = albums_[row.album].artistId;
    s.durationSeconds = row.seconds;
    // Track numbers count per album from 1, so the sixth row is track 1 of the second album.
    s.track = ++trackOfAlbum[row.album];
    std::string flags = row.flags;
    auto has = [&](char c) { return flags.find(c) != std::string::npos; };
    s.adult = has('a');
    s.licensed = !has('n');
    s.preview = has('p');
    s.paidPlan = has('$');
    // Paid songs alternate by position; "Pay Per Play" is n = 13, odd, so it gets 100.
    s.paidPopType = s.paidPlan ? (n % 2 ? 100 : 300) : 0;
    s.streamable = !has('s');
    // An unlicensed song ('n') is also never downloadable, whatever its 'd' flag says.
    s.downloadable = !has('d') && !has('n');
    s.heldBack = has('h');
    s.hasVideo = has('v');
    if (has('L') || has('l')) {
      s.synchronised = has('L');
      // Lines start at 2 s, come every 4 s and stop 2 s before the end, capped at 40: a 45 s song
      // gets 11 lines, a 312 s song stops at 40. Unsynchronised lyrics carry -1 as their time, and
      // each song starts at window offset n.
      const int count = sizeof kLyricLines / sizeof kLyricLines[0];
      // One line every four seconds, starting after the fade-in, until the song ends.
      for (int i = 0, ms = 2000; ms < row.seconds * 1000 - 2000 && i < 40; ++i, ms += 4000)
        s.lyrics.emplace_back(s.synchronised ? ms : -1, kLyricLines[(i + n) % count]);
    }
    s.recipe.seed = static_cast<std::uint32_t>(n * 7919);
    s.recipe.durationSeconds = row.seconds;
    s.recipe.tempo = row.tempo;
    // Root note stays within 52 to 63; n = 1 gives 57.
    s.recipe.rootNote = 52 + (n * 5) % 12;
    s.recipe.minor = row.minor;
    s.recipe.style = row.style;
    songs_.push_back(std::move(s));
  }
}

// Returns a pointer into songs_, or nullptr when no id matches; the same holds for album and
// artist.
const Song* Catalogue::song(const std::string& id) const {
  for (const auto& s : songs_)
    if (s.id == id) return &s;
  return nullptr;
}

const Album* Catalogue::album(const std::string& id) const {
  for (const auto& a : albums_)
    if (a.id == id) return &a;
  return nullptr;
}

const Artist* Catalogue::artist(const std::string& id) const {
  for (const auto& a : artists_)
    if (a.id == id) return &a;
  return nullptr;
}

std::string Catalogue::formatSuffix(AudioFormat format) {
  switch (format) {
    case AudioFormat::Mp3_192: return "192.mp3";
    case AudioFormat::Mp3_320: return "320.mp3";
    case AudioFormat::Flac: return "flac";
    case AudioFormat::Preview: return "preview.mp3";
  }
  // Reached only for a value outside the enumerators; yields an empty suffix.
  return {};
}

// Inverse of formatSuffix; format is left untouched when nothing matches.
bool Catalogue::parseFormatSuffix(const std::string& text, AudioFormat& format) {
  for (auto f : {AudioFormat::Mp3_192, AudioFormat::Mp3_320, AudioFormat::Flac, AudioFormat::Preview}) {
    if (text == formatSuffix(f)) {
      format = f;
      return true;
    }
  }
  return false;
}

// For example, album 20000001 at size 500 as PNG gives "images/album/20000001_500.png".
std::string Catalogue::pictureName(const std::string& albumId, int size, ImageFormat format) {
  return "images/album/" + albumId + "_" + std::to_string(size) + (format == ImageFormat::Png ? ".png" : ".jpg");
}

// Mutexes are created on first request for a name and never removed, so the returned reference
// stays valid for the catalogue's life.
std::mutex& Catalogue::fileLock(const std::string& name) {
  std::lock_guard lock(locksMutex_);
  auto& slot = fileLocks_[name];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

bool Catalogue::prepare(std::string& error) {
  std::error_code ec;
  fs::create_directories(folder_ + "/songs", ec);
  fs::create_directories(folder_ + "/images/album", ec);
  if (ec) {
    error = "cannot make " + folder_ + ": " + ec.message();
    return false;
  }
  // The seed advances once per album, so both sizes and both formats of one album's cover come
  // from the same seed.
  std::uint32_t seed = 1;
  for (const auto& album : albums_) {
    for (int size : {500, 82}) {
      RgbImage cover;
      for (auto format : {ImageFormat::Jpeg, ImageFormat::Png}) {
        const std::string path = folder_ + "/" + pictureName(album.id, size, format);
        if (fs::exists(path)) continue;
        // A cover is drawn only when some file of that size is missing, and one drawing serves
        // both JPEG and PNG.
        if (cover.pixels.empty()) cover = drawAlbumCover(seed, album.colour, size);
        if (!encodeImage(path, format, cover, error)) return false;
      }
    }
    ++seed;
  }
  return true;
}

// Preview files are not made here; the first encoding failure stops the loop with error set.
bool Catalogue::pregenerate(std::string& error) {
  for (const auto& s : songs_)
    for (auto f : {AudioFormat::Mp3_192, AudioFormat::Mp3_320, AudioFormat::Flac})
      if (songFile(s, f, error).empty()) return false;
  return true;
}

std::string Catalogue::songFile(const Song& song, AudioFormat format, std::string& error,
                                const std::atomic<bool>* cancel) {
  // For example, song 30000001 as 320 kbit/s MP3 becomes "songs/30000001_320.mp3".
  const std::string name = "songs/" + song.id + "_" + formatSuffix(format);
  const std::string path = folder_ + "/" + name;
  std::lock_guard lock(fileLock(name));
  if (fs::exists(path)) return path;
  std::error_code ec;
  fs::create_directories(folder_ + "/songs", ec);
  // Services sharing a catalogue folder (parallel tests) take turns per file, so a song is
  // encoded once and the others find it made.
  FileLock crossProcess(path + ".lock");
  // Checked again because another process may have finished the file while this one waited for the
  // lock.
  if (fs::exists(path)) return path;
  AudioTags tags;
  tags.title = song.title;
  // A missing artist or album leaves that tag empty rather than failing.
  tags.artist = artist(song.artistId) ? artist(song.artistId)->name : "";
  tags.album = album(song.albumId) ? album(song.albumId)->title : "";
  tags.track = song.track;
  SongRecipe recipe = song.recipe;
  // A preview is the song cut to at most kPreviewSeconds and encoded as 192 kbit/s MP3 under its
  // own name.
  if (format == AudioFormat::Preview) recipe.durationSeconds = std::min(recipe.durationSeconds, kPreviewSeconds);
  // On failure or cancellation an empty path is returned, with error as encodeSong set it.
  if (!encodeSong(path, format == AudioFormat::Preview ? AudioFormat::Mp3_192 : format, recipe, tags, error, cancel))
    return {};
  return path;
}

// Timestamps are ignored; a song without lyrics yields an empty string.
std::string Catalogue::plainLyrics(const Song& song) {
  std::string out;
  for (const auto& [ms, line] : song.lyrics) {
    if (!out.empty()) out += "<br>";
    out += line;
  }
  return out;
}

namespace {

// UTF-8 to a sequence of code points (bytes that are not UTF-8 are taken as they are).
std::vector<std::uint32_t> codePoints(const std::string& text) {
  std::vector<std::uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Lead bytes decide the length; a stray continuation byte or a byte from 0xF8 up counts as one
    // byte.
    int len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    // A sequence cut short by the end of the text falls back to a single byte.
    if (i + len > text.size()) len = 1;
    // The lead mask keeps 5, 4 or 3 payload bits for lengths 2, 3 and 4 (0x1F, 0x0F, 0x07);
    // following bytes add their low six bits without checking their top bits.
    std::uint32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

}  // namespace

// Produces text such as ({"2000":"...","6000":"..."}); and gives "({});" for a song without
// lyrics.
std::string Catalogue::synchronisedLyrics(const Song& song) {
  std::string out = "({";
  bool first = true;
  for (const auto& [ms, line] : song.lyrics) {
    if (!first) out += ",";
    first = false;
    out += "\"" + std::to_string(ms) + "\":\"";
    for (std::uint32_t cp : codePoints(line)) {
      if (cp == '"') {
        out += "\\\"";
      } else if (cp == '&') {
        // An ampersand becomes a decimal entity, so "Tomorrow & today" is written as "Tomorrow
        // &#38; today".
        out += "&#38;";
      } else if (cp >= 0x20 && cp < 0x80) {
        out += static_cast<char>(cp);
      } else if (cp < 0x10000) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04X", cp);
        out += buf;
      } else {
        out += "&#" + std::to_string(cp) + ";";
      }
    }
    out += "\"";
  }
  out += "});";
  return out;
}

}  // namespace service
