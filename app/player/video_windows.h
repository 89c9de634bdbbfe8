#pragma once
// The player's video side: videos handed over by the catalogue pages go into the member's video
// list, the video window shows the picture with its controls and the list with the artist's
// related videos, and the video-open step asks for the video's stream information, makes the
// decisions (another device, adult only, licence, pay-per-play notice, preview) and plays it in
// the video player. The window's seams get the entry points (attachVideoWindows).
//
// Threads: everything runs on the GUI thread except the related-videos request, which runs on a
// worker thread of its own and hands its rows back with a queued call. The video player posts its
// position, progress and load errors to this object's own message window.
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/player/player_dialogs.h"
#include "net/api/video_requests.h"
#include "platform/messages.h"
#include "store/play_item.h"
#include "ui/video/video_window.h"

class CZemyoMusicDlg;
class QLabel;
class QListWidget;
namespace ui {
class SkinEdit;
}

namespace core {
class NotifierReportSink;
}

namespace player {

inline constexpr std::uint32_t UM_RELATED_COUNT = 0x478;
inline constexpr std::uint32_t UM_RELATED_ADD = 0x479;

class VideoWindows : public QObject, public platform::MessageHandler {
  Q_OBJECT
public:
  // `dock`: the main window's video area (null: the video shows only in the detached window).
  VideoWindows(CZemyoMusicDlg& window, platform::MessageLoop& loop, ui::video::ZemyoMusicVideoWnd* dock = nullptr);
  ~VideoWindows() override;

  // Page codes "39" (play) and "202" (add): the videos go into the video list.
  void addFromWeb(const std::string& ids, bool play);
  // The video-open step for one video of the list: the stream information and its decisions,
  // then the player opens it off this thread (true: the open began; it plays when it opened).
  bool playVideo(PlayItem* item);
  // The video stops and its window hides (a song starts, the player quits).
  void stopVideo();
  // The player's transport (the panel, MPRIS, the tray) while a video is open or opening; false
  // when none is (the command is the song player's then).
  bool control(PlayerSlots::VideoCommand command);
  // The open or opening video (null: none) and where it is.
  PlayItem* inUse(PlayerSlots::VideoState& state) const;

  // The view (picture, title and control bar) lives in the main window's video area (docked) or
  // in the detached window; it moves between them and the video plays on.
  void detach();
  void attach();
  bool docked() const { return docked_; }

  ui::video::VideoPopupWnd* window() const { return popup_; }
  ui::video::ZemyoMusicVideoWnd* dock() const { return dock_; }
  ui::video::ZemyoMusicVideoView* view() const { return view_; }
  QListWidget* list() const { return list_; }
  ui::SkinEdit* searchEdit() const { return search_; }
  QListWidget* relatedList() const { return related_; }
  // Asks for the related videos of an artist (worker thread); the list fills when they arrive.
  void showRelated(const std::string& artistId);

  platform::LRESULT handleMessage(std::uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) override;

private:
  void buildWindow();
  QWidget* buildSidePanel();
  // Shows the view where it lives now (the compact modes have no video area: it detaches).
  void showVideo();
  void placePopup();
  void stepAsideForFullScreen();
  void comeBackAfterFullScreen();
  void refreshList();
  void refreshRelatedCount();
  void playPauseToggle();
  // Closing by the member (the view's or the detached window's close, the desktop's stop):
  // recorded as the video's last action first.
  void closeByMember();
  void lastAction(const char* what);
  // A command of a video row's menu (1351 to 1354).
  void rowCommand(PlayItem* item, int number);
  void next(bool forward, bool wrap);
  void onEnded();
  void openFinished(std::uint32_t attempt);
  void takeRelated(std::vector<net::api::ArtistVideo> videos);
  // The rows' pictures: fetched one after another on a worker thread of their own, kept by
  // address, drawn as the rows' icons when they come.
  void wantThumbnails();
  void fetchThumbnails(std::stop_token stop);
  struct FetchedPicture {
    PlayPicture still, thumb;
    std::uint32_t color = 0;
  };
  void takeThumbnail(const std::string& url, const FetchedPicture& picture);
  // A row's small picture: the one stored with the row, else the one fetched for its address.
  QPixmap thumbnailOf(const PlayItem& item) const;
  static QPixmap pixmapOf(const PlayPicture& picture);
  PlayItem* addRow(const net::api::VideoRow& row);

  CZemyoMusicDlg& window_;
  platform::MessageLoop& loop_;
  platform::WindowHandle hwnd_ = 0;
  std::unique_ptr<core::NotifierReportSink> reports_;
  QPointer<ui::video::VideoPopupWnd> popup_;
  QPointer<ui::video::ZemyoMusicVideoWnd> dock_;  // a child of the main window
  // In the dock (a child of the main window, gone with it) or in the popup.
  QPointer<ui::video::ZemyoMusicVideoView> view_;
  QWidget* side_ = nullptr;  // the video list beside the picture; moves with the view
  bool docked_ = false;
  ui::SkinEdit* search_ = nullptr;  // narrows the video list by title or artist
  QListWidget* list_ = nullptr;
  QListWidget* related_ = nullptr;
  QLabel* relatedCount_ = nullptr;
  std::vector<net::api::ArtistVideo> relatedVideos_;
  std::jthread relatedWorker_;
  QHash<QString, QPixmap> thumbnails_;  // GUI thread; a null pixmap: asked for, or not a picture
  std::mutex thumbMutex_;               // guards thumbQueue_ and thumbWorkerBusy_
  std::deque<std::string> thumbQueue_;
  bool thumbWorkerBusy_ = false;
  std::jthread thumbWorker_;
  PlayItem* current_ = nullptr;
  bool endHandled_ = false;
  std::uint32_t openAttempt_ = 0;  // the player's open this side waits for
  bool guestPlay_ = false;         // that open is a guest's (the sign-in notice follows it)
  // Hidden while the view is full screen on their monitor, shown again when it ends.
  bool mainAsideForFullScreen_ = false;
  bool popupAsideForFullScreen_ = false;
};

// Fills the seams: the window's video area (makeVideoView), the pages' videos go to the video
// windows (made on first use); the window's stopVideo stops them. `window` names the running main window (null while there is none).
void attachVideoWindows(PlayerSlots& seams, platform::MessageLoop& loop, std::function<CZemyoMusicDlg*()> window);

}  // namespace player
