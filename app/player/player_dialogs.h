#pragma once
// The seams of the main window: the dialogs it shows and the views other parts of the player
// place into it. The window never builds these itself; it asks a PlayerSlots that main() (or a
// test) fills in:
//   - dialogs: the message dialog, confirmations, the sign-in dialog and notices (unset: the
//     player's own dialogs of ui/dialogs, see makeSkinnedDialogs; tests give recording ones);
//   - makeWebView / makeLyricsView / makeVideoView: a widget for the catalogue web view area,
//     the lyrics area of the list and the video area; each gets the window as parent. Unset,
//     the window shows a placeholder with a plain text in that area;
//   - callScript / goHome / showNetErrorPage / closeWebPopup: the web view's page commands, home
//     page, error page and pop-up;
//   - addVideos: the music videos a page asked for ("39" play, "202" add), by their ids;
//   - openDialog: the dialogs of other parts by the command number that opens them;
//   - announce: the now-playing card and the desktop's notification.
// Every call comes on the GUI thread.
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/core/window_side.h"

struct PlayItem;

namespace player {

class PlayerDialogs {
public:
  virtual ~PlayerDialogs() = default;
  virtual void showMessage(QWidget* parent, const std::string& text) = 0;
  // True when the member chose `secondButton`.
  virtual bool showMessageWithButton(QWidget* parent, const std::string& text, const std::string& secondButton) = 0;
  virtual bool confirm(QWidget* parent, const std::string& text, const std::string& okButton,
                       const std::string& cancelButton) = 0;
  // The sign-in dialog, modal. `signIn` is called with the typed id, password and the
  // keep-signed-in choice; it returns true when the member is signed in (the dialog closes).
  using SignIn = std::function<bool(const std::string& id, const std::string& password, bool keep)>;
  virtual void showLoginDialog(QWidget* parent, const SignIn& signIn) = 0;
  virtual void closeLoginDialog() = 0;
  virtual void focusLoginField(core::WindowSide::LoginField field) = 0;
  virtual core::DialogEnd showLoginNotice(QWidget* parent, bool& dontShowToday) = 0;
  // An in-window notice (usage notices, the preview notice): not modal, goes away by itself.
  virtual void showNotice(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void showPreviewNotice(QWidget* parent) = 0;
  // The flows' dialog notices by kind (3 adult-only song, 4 adult verification).
  virtual void showFlowNotice(QWidget* parent, int kind) = 0;
};

struct PlayerSlots {
  std::shared_ptr<PlayerDialogs> dialogs;
  std::function<QWidget*(QWidget* parent)> makeWebView;
  std::function<QWidget*(QWidget* parent)> makeLyricsView;
  std::function<QWidget*(QWidget* parent)> makeVideoView;
  // The web view's page commands (the page script's fnGoMenu(code, data)) and its home page
  // (`showWait`: the member asked for it, the busy cursor shows until it is there). Calls made
  // before the view exists wait for it, in order.
  std::function<void(const std::string& code, const std::string& data)> callScript;
  std::function<void(bool showWait)> goHome;
  // The player's own error page in the web view (the core's message when the service fails).
  std::function<void()> showNetErrorPage;
  // Closes the web view's pop-up when one is open; false when none was.
  std::function<bool()> closeWebPopup;
  // The videos named by a page's "39" (play the first) or "202" (only add): ids as the page
  // sent them. Unset, the member is told that videos do not play in this build.
  std::function<void(const std::string& ids, bool play)> addVideos;
  // The video stops and its windows hide (a song starts, the player quits).
  std::function<void()> stopVideo;
  // While a video is open (or opening) the transport of the panel, MPRIS and the menus is the
  // video's: controlVideo runs the command on it and is false when no video is open (the song
  // player takes the command then). videoInUse: the open video and where it is (null: none).
  enum class VideoCommand { PlayPause, Play, Pause, Stop, Next, Previous };
  enum class VideoState { Opening, Playing, Paused, Ended };
  std::function<bool(VideoCommand)> controlVideo;
  std::function<PlayItem*(VideoState& state)> videoInUse;
  // Dialogs of other parts, by the command that opens them (equaliser 10021/1033, settings 1006,
  // screen settings 1007, version 1034, copyright 1035, send log 1038, album picture 10085);
  // true when one opened.
  std::function<bool(int command, QWidget* parent)> openDialog;
  // The now-playing announcement of a song that started (besideBand false) or of the desk band's
  // request (true). Unset: the tray icon's message stands in.
  std::function<void(PlayItem* item, bool besideBand, QWidget* window)> announce;
};

// The player's own dialogs (ui/dialogs) and in-window notices (ui/notify): what the program uses.
// `window` receives what those dialogs ask of the window itself (the sign-in dialog's page links).
std::shared_ptr<PlayerDialogs> makeSkinnedDialogs(core::WindowSide& window);

}  // namespace player
