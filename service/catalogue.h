#pragma once
// The demo catalogue: artists, albums and about thirty songs with every case the player must
// handle (adult-only, no licence, preview, paid plan, with and without synchronised lyrics, short
// songs and one long one). The list is fixed in code so it is the same on every machine; the
// files are made into the catalogue folder: pictures at once, songs the first time they are asked
// for (or all at once with pregenerate()), so a test run only pays for the songs it plays.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "service/encoder.h"
#include "service/synth.h"

namespace service {

struct Artist {
  std::string id;
  std::string name;
};

struct Album {
  std::string id;
  std::string title;
  std::string artistId;
  std::uint32_t colour = 0;
  std::string releaseDate;  // "YYYYMMDD"
};

struct Song {
  std::string id;
  std::string title;
  std::string albumId;
  std::string artistId;
  int durationSeconds = 0;
  int track = 1;
  int cd = 1;
  bool adult = false;
  bool licensed = true;      // LICENSE_YN
  bool preview = false;      // PREVIEW_YN: guests and members without a plan hear a preview
  bool paidPlan = false;     // DPMRSTM_YN: plays are charged per stream
  int paidPopType = 0;       // DPMRSTM_POP_TYPE when paidPlan
  bool streamable = true;    // STM_YN
  bool downloadable = true;  // DOWN_YN
  bool heldBack = false;     // HOLD_YN: withdrawn at the rights holder's request
  bool hasVideo = false;     // MV_YN
  std::vector<std::pair<int, std::string>> lyrics;  // (milliseconds or -1, line); empty: no lyrics
  bool synchronised = false;                        // lyrics carry times
  SongRecipe recipe;
};

class Catalogue {
public:
  static constexpr int kPreviewSeconds = 60;

  explicit Catalogue(std::string folder);

  // Makes the folders and the album pictures. Cheap after the first run.
  bool prepare(std::string& error);
  // Makes every song file now (for a demo machine or a shared test catalogue).
  bool pregenerate(std::string& error);

  const std::string& folder() const { return folder_; }
  const std::vector<Artist>& artists() const { return artists_; }
  const std::vector<Album>& albums() const { return albums_; }
  const std::vector<Song>& songs() const { return songs_; }
  const Song* song(const std::string& id) const;
  const Album* album(const std::string& id) const;
  const Artist* artist(const std::string& id) const;

  // The song's file in the given format, made on first use. Empty with `error` on failure.
  std::string songFile(const Song& song, AudioFormat format, std::string& error,
                       const std::atomic<bool>* cancel = nullptr);
  static std::string formatSuffix(AudioFormat format);  // "192.mp3", "320.mp3", "flac"
  static bool parseFormatSuffix(const std::string& text, AudioFormat& format);
  // "images/album/<id>_<size>.<ext>" relative to the folder; sizes 500 and 82.
  static std::string pictureName(const std::string& albumId, int size, ImageFormat format);

  // Lyrics as the stream information carries them (lines joined by "<br>"), and the
  // synchronised text of the lyrics service ({"ms":"line",...} with \u escapes, pure ASCII).
  static std::string plainLyrics(const Song& song);
  static std::string synchronisedLyrics(const Song& song);

private:
  std::mutex& fileLock(const std::string& name);

  std::string folder_;
  std::vector<Artist> artists_;
  std::vector<Album> albums_;
  std::vector<Song> songs_;
  std::mutex locksMutex_;
  std::map<std::string, std::unique_ptr<std::mutex>> fileLocks_;
};

}  // namespace service
