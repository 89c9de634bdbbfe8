#pragma once
// One song or music video as the whole player sees it: the play list, the video list, the play
// queue, the audio engine, the video player and the stream logs all share these records, and the
// store owns them (it creates them when loading, keeps them in its lists and frees removed ones
// late, see CppSQLite3DB). Text fields are UTF-8 and carry the names of the database columns they
// are stored in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Raw 32-bit pixels of a picture: rows top-down, 4 bytes per pixel in B, G, R, A order (the
// byte order of a 32-bit Windows DIB and of QImage::Format_ARGB32 on little-endian machines), so
// the user interface can wrap the buffer without converting it.
struct PlayPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes when present, else empty

  bool empty() const { return pixels.empty(); }
  std::size_t byteCount() const { return static_cast<std::size_t>(width) * height * 4; }
  void clear() {
    width = height = 0;
    pixels.clear();
    pixels.shrink_to_fit();
  }
};

struct PlayItem {
  // Fixed picture sizes of the stored images.
  static constexpr int kSongImageWidth = 70, kSongImageHeight = 70;     // 19,600 bytes
  static constexpr int kVideoImageWidth = 124, kVideoImageHeight = 70;  // 34,720 bytes
  static constexpr int kVideoThumbWidth = 71, kVideoThumbHeight = 40;   // 11,360 bytes
  static constexpr std::size_t kSongImageBytes = kSongImageWidth * kSongImageHeight * 4;
  static constexpr std::size_t kVideoImageBytes = kVideoImageWidth * kVideoImageHeight * 4;
  static constexpr std::size_t kVideoThumbBytes = kVideoThumbWidth * kVideoThumbHeight * 4;
  // The colour written for an item without a picture (0x675F5D, a COLORREF 0x00BBGGRR).
  static constexpr std::uint32_t kNoImageColor = 6774621;
  static constexpr int kStatusNormal = 10;
  static constexpr int kAdultOnly = 19;

  int dbId_ = 0;                  // Play_Id (songs) or Video_Id (videos); 0 until stored
  int status_ = 0;                // Status; 10 for a normal row
  int type_ = 0;                  // Type; 0 for an ordinary service song
  std::string mediaId_;           // MediaId: the service's song or video id; empty for a local file
  std::string albumId_;           // AlbumId
  std::string albumName_;         // AlbumName
  std::string title_;             // Title
  std::string artistId_;          // ArtistId
  std::string artist_;            // Artist
  std::string songId_;            // SongId (videos only): the song the video belongs to
  std::string song_;              // Song (videos only): that song's title
  std::string cdNo_;              // CDNo, as text
  std::string trackNo_;           // TrackNo, as text
  std::string lylics_;            // Lylics: plain lyrics
  std::string realLylics_;        // RealLylics: synchronised lyrics
  int position_ = 0;              // index in its list, kept by the store
  std::uint32_t albumColor_ = 0;  // AlbumColor, a COLORREF (0x00BBGGRR)
  int albumType_ = 0;             // AlbumType: 1 when albumImage_ holds a picture
  PlayPicture albumImage_;        // songs 70 x 70, videos 124 x 70
  PlayPicture albumThumb_;        // videos only: 71 x 40
  std::string albumURI_;          // AlbumURI: address of the album picture
  std::string webURI_;            // WebURI
  std::string fileURI_;           // FileURI: path of a local file; empty for a streamed song
  int adultYN_ = 0;               // AdultYN: 19 adults only, 0 otherwise
  int totalTime_ = 0;             // TotalTime, seconds

  // Filled from the stream information when the item is played; never stored.
  bool liked_ = false;
  bool fullPlay_ = false;
  int duration_ = 0;        // the full length the service gives, seconds
  int nLogSecond_ = -1;     // seconds of listening after which the play is counted; -1 = none
  std::string logParam_;    // LOG_PARAM
  std::string anotherChk_;  // take-over token kept after choosing to play here

  bool hasImage() const { return albumType_ >= 1; }
};
