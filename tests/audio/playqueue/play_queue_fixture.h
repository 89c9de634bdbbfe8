#pragma once
// A play queue over a real store file in a private folder, with a window that records what the
// queue tells it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "settings/global.h"
#include "audio/playqueue/play_queue.h"
#include "store/cppsqlite3_db.h"
#include "store/store_startup.h"
#include "support/temp_dir.h"

namespace pqtest {

struct RecordingWindow : playqueue::PlayQueueEvent {
  std::vector<std::string> notices;
  std::vector<std::string> stops;
  std::string count;
  int shownRow = -2;
  void showNotice(const std::string& text) override { notices.push_back(text); }
  void stopForNoSong(const std::string& lastAction) override { stops.push_back(lastAction); }
  void countChanged(const std::string& text) override { count = text; }
  void showRow(int row) override { shownRow = row; }
};

class QueueTest : public ::testing::Test {
protected:
  void SetUp() override {
    path = dir.file("zemyomusic.dat");
    ASSERT_TRUE(store::openOrRecover(db, path, nullptr));
    // Thousands of single-row transactions: no need to wait for the disk in tests.
    db.runStatement("PRAGMA synchronous=OFF;");
    settings.playAddType_ = Global::AddLast;
    settings.allowDuplication_ = true;
    settings.repeat_ = Global::RepeatNone;
    settings.random_ = false;
    queue = std::make_unique<playqueue::PlayQueue>(db, settings, window);
  }

  static std::vector<playqueue::SongListEntry> songs(std::initializer_list<const char*> ids) {
    std::vector<playqueue::SongListEntry> out;
    for (const char* id : ids) {
      playqueue::SongListEntry e;
      e.songId = id;
      e.song = std::string("Song ") + id;
      e.artist = std::string("Artist ") + id;
      e.album = "Album";
      e.duration = "215";
      out.push_back(e);
    }
    return out;
  }

  // The queue order as "A,B,C" (MediaId, or the title for local files).
  static std::string names(const std::vector<PlayItem*>& items) {
    std::string out;
    for (const PlayItem* p : items) out += (out.empty() ? "" : ",") + (p->mediaId_.empty() ? p->title_ : p->mediaId_);
    return out;
  }
  std::string order() const { return names(queue->order()); }

  PlayItem* item(const std::string& id) const {
    for (PlayItem* p : queue->order())
      if (p->mediaId_ == id) return p;
    return nullptr;
  }

  // Plays `id` as the engine would: opened and started.
  void play(const std::string& id) {
    queue->setStreamActive(true);
    queue->songStarted(item(id));
  }

  testsupport::TempDir dir;
  std::string path;
  CppSQLite3DB db;
  Global settings;
  RecordingWindow window;
  std::unique_ptr<playqueue::PlayQueue> queue;
};

}  // namespace pqtest
