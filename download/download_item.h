#pragma once
// One song of the download window: what the paid-download check answered for it, the file it is
// saved as, and how far its download has come.
//
// Ownership: the store's download list keeps the items (shared pointers); the download window
// creates them and the download manager points at the one it is fetching. The identity fields are
// written once by the window's thread before any download starts. state and progress are written
// by the manager (window thread and I/O thread) and read by the window's timer: single atomics.
// fileName, subFolder and downloadUrl are written by StartDownload on the window's thread only.
#include <atomic>
#include <cstdint>
#include <string>

struct DownloadItem {
  enum State : std::int32_t {
    Waiting = 10,
    Downloading = 20,
    Done = 30,
    Failed = 90,
    NotPurchasable = 91,
  };

  std::int32_t number = 0;  // running number from 1, the list's first column
  std::atomic<std::int32_t> state{Waiting};
  // Sent back unchanged in the file-information request.
  std::string songId, bitRate, service, fileFlag, flacService;
  std::string songName;      // UTF-8
  std::string downloadFlag;  // stored only
  std::string fileName;      // the song name until the download starts, then the composed name
  std::string subFolder;     // empty unless artist folders are on
  std::string downloadUrl;
  std::atomic<std::int32_t> progress{0};  // percent of the current download
  // Attempts that ended without a result (a 200 answer without a length, a connection closed
  // without an error); bounded so such an item is not started again without end.
  std::atomic<std::int32_t> restarts{0};
};
