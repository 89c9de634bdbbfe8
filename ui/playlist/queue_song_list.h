#pragma once
// The window's play queue as the member and catalogue flows see it (core::SongQueue): catalogue
// rows and local files go into the play list model's queue, placed as the PlayAddType setting
// says, with the queue's notices; the list view follows through the model.
#include "app/core/song_queue.h"
#include "ui/playlist/play_list_model.h"

namespace ui::playlist {

class QueueSongList : public core::SongQueue {
public:
  explicit QueueSongList(PlayListModel& model) : model_(model) {}

  PlayItem* addSongRows(const std::vector<net::api::SongRow>& rows) override;
  PlayItem* addLocalFile(const std::string& path) override;
  std::vector<PlayItem*> items() const override { return model_.queue().order(); }
  std::size_t size() const override { return model_.queue().order().size(); }
  void clear() override;
  void restartShuffle() override;
  void noteStarted(PlayItem* item) override { model_.queue().songStarted(item); }
  void refresh() override;

private:
  PlayListModel& model_;
};

}  // namespace ui::playlist
