#pragma once
// The name a downloaded song is saved under, from the member's naming settings and the service's
// file information, and the rules that keep any such name inside the download folder.
#include <string>
#include <string_view>

struct NamingOptions {
  bool albumName = false;   // UseAlbumNameAsFileName
  bool cdNumber = false;    // UseCDNoAsFileName
  bool artistName = false;  // UseArtistNameAsFileName
  bool trackNumber = false; // UseTrackNoAsFileName
  bool artistFolder = false; // CreateArtistFolder

  static NamingOptions fromSettings();
};

// What the file-information answer says about one song.
struct FileInformation {
  std::string albumTitle;   // ABM_TITLE
  std::string albumTrack;   // ABM_TRACK
  std::string cdNumber;     // CD_NO
  std::string artistTitle;  // ARTIST_TITLE
  std::string downloadUrl;  // DOWN_URL
  std::string fileType;     // DRM_TYPE, used as the extension
};

struct ComposedName {
  std::string fileName;   // one path component, never empty
  std::string subFolder;  // one path component or empty
};

// album_CD_artist_track_song.ext with the parts whose setting is on and whose value is not
// empty; the sub-folder is artist_album when artist folders are on. Both are made safe.
ComposedName composeFileName(const std::string& songName, const FileInformation& info, const NamingOptions& options);

// The example the download window shows after "파일명": 앨범명_CD번호_아티스트명_트랙번호_곡명 with the
// parts whose setting is on.
std::string exampleFileName(const NamingOptions& options);

// Longest name (in bytes) a safe name keeps; room is left for a " (99)" and the file system's
// limit of 255 bytes per name.
inline constexpr std::size_t kMaxNameBytes = 200;

// One path component made from text the service or a page chose. The characters
// \ / : * ? " < > | and control bytes are removed, invalid UTF-8 becomes "_", leading dots and
// blanks and trailing blanks and dots are dropped (a dot left at the front becomes "_"), a
// device name of other systems (CON, NUL, COM1 ...) gets "_" in front, and the text is cut to
// kMaxNameBytes on a character boundary. Never returns ".", ".." or an empty text unless
// `allowEmpty`.
std::string safeNameComponent(std::string_view text, bool allowEmpty = false);

// The extension: letters and digits only, at most 10; empty when nothing is left.
std::string safeExtension(std::string_view text);

// "name (n).ext" for the n-th free alternative of "name.ext"; n = 0 gives the name itself.
std::string numberedName(const std::string& fileName, int n);
