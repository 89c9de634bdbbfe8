#pragma once
// What the catalogue web views need from the main window. The main window implements this
// interface and hands it to ZemyoMusicWebView; every call comes on the GUI thread.
//
// Page commands that only touch the member and the catalogue (sign-in "207", sign-out "213",
// adult check "209", the play-limit check "219"/"224", adding songs "31"/"32") run through the
// core the owner returns; the view keeps the pop-up, the keys and the script calls. What is left
// for the window is below: each method names the command or event it stands for.
#include <string>

struct PlayItem;

namespace core {
class ZemyoMusicCore;
}

namespace ui::web {

class WebViewOwner {
public:
  virtual ~WebViewOwner() = default;

  // The member and catalogue operations behind the page commands.
  virtual core::ZemyoMusicCore& webCore() = 0;

  // "31" (played) or "32": the page's songs were added; `first` is the first one added (null when
  // none was). The window selects it, scrolls it into view and shows its song list.
  virtual void songsAddedFromWeb(PlayItem* first, bool played) = 0;
  // "39" (play) or "202": the videos named by `ids` go into the video list; the window plays or
  // selects the first and shows its video list.
  virtual void addVideosFromWeb(const std::string& ids, bool play) = 0;
  // "34": the download window with the page's request ("id^bit;id^bit"), run modally.
  virtual void runDownloadWindow(const std::string& request) = 0;
  // "98": the text in the player's message window.
  virtual void showWebNotice(const std::string& text) = 0;
  // "20" while nobody is signed in: open the sign-in window. Delivered queued, after the
  // page's call has returned (the posted message of the classic player).
  virtual void signInWanted() = 0;

  // A page of the main view finished loading (the view has ended its wait cursor): its address
  // without the query, and whether it is a page of the service's web host. The window calls the
  // page's "217" here when the store's first-launch flag is set.
  virtual void pageLoaded(const std::string& address, bool servicePage) = 0;
  // The main view could not load a page; it shows the player's own "neterror.html" itself.
  virtual void pageLoadFailed(int error) = 0;
  // The wait cursor of a navigation the window started (`ZemyoMusicWebView::setWaiting`).
  virtual void setWebWaitCursor(bool on) = 0;

  // Keys the hot keys need while a page has the focus: Ctrl going down or up, and the arrow
  // keys while Ctrl is held (Qt key codes). The window keeps the pressed states from these.
  virtual void keyInPage(int qtKey, bool down) = 0;
  // Ctrl + wheel over a page: the volume changes instead of the page's zoom. `delta` is the
  // wheel's angle delta (120 per notch, positive up).
  virtual void wheelVolume(int delta) = 0;
};

}  // namespace ui::web
