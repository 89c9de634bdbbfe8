#pragma once
// The player's main window. It owns the channels to the monitor and the mini panel, is reachable
// from a second player instance by its title, hosts the play list and the player controls, runs
// the engine through the engine host, and receives every message the engine posts (posted
// messages arrive on the GUI thread through the Qt message loop, whatever thread posted them).
//
// Modes: "normal" (the catalogue area and the player column; at least 1080 x 660), "mini" (the
// player column alone, 300 wide, list hidden) and "small" (300 wide with the list, its height
// remembered). The window has no system frame: the title band moves it, its edges resize it.
//
// Seams (see player_dialogs.h): the dialogs, the web view, the lyrics view and the video area are
// given by PlayerSlots; unset, plain dialogs and placeholder areas stand in.
#include <QBasicTimer>
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/channels/desk_band_link.h"
#include "app/channels/monitor_channel.h"
#include "app/core/window_side.h"
#include "app/player/player_dialogs.h"
#include "app/startup/player_startup.h"
#include "audio/playqueue/play_queue_event.h"
#include "platform/messages.h"
#include "platform/window_endpoint.h"
#include "ui/web/web_view_owner.h"

class NowPlayingAnnouncer;
class QtMessageLoop;
class QLabel;
class QStackedWidget;
class QSystemTrayIcon;
class QMenu;

namespace core {
class EngineHost;
class ZemyoMusicCore;
}  // namespace core
namespace ui::playlist {
class PlayListModel;
class PlayListPanel;
class QueueSongList;
}  // namespace ui::playlist
namespace ui::menus {
class AlbumPanel;
}

namespace player {
class MprisService;
class PlayerColumn;
class TitleBar;
}  // namespace player

class CZemyoMusicDlg : public QWidget,
                       public platform::MessageHandler,
                       public core::WindowSide,
                       public playqueue::PlayQueueEvent,
                       public ui::web::WebViewOwner {
  Q_OBJECT
public:
  enum Mode { Normal = 0, Mini = 1, Small = 2 };

  CZemyoMusicDlg(const StartupState& startup, QtMessageLoop* loop, player::PlayerSlots seams = {});
  ~CZemyoMusicDlg() override;

  platform::WindowHandle handle() const { return hwnd_; }
  // The main window's initialisation: channels, monitor, reachability, placement, engine,
  // sign-in, start statistics, tray, sound library, the file of the command line.
  void OnInitDialog();

  platform::LRESULT handleMessage(std::uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) override;
  // A button or menu command by its number (the same numbers the menu message carries).
  void OnCommand(int number);
  // The member asked for the newest version (the version dialog): with an updater to run, says so
  // (updaterWanted) and ends the player; the program starts the updater once the player is gone.
  void startUpdater();
  // Ends the player the normal way (the quit command, a session logout).
  void quit();
  // The player is ending (quit asked, or the window closed for good): windows stay as they are.
  bool closing() const { return quitting_ || shutDown_; }
  // The newest player version the start-up update check announced, when newer than this one
  // (empty otherwise): the version dialog offers to install it.
  void setLatestVersion(const std::string& version) { latestVersion_ = version; }
  const std::string& latestVersion() const { return latestVersion_; }
  // The start-up steps after the first paint are done (tray, sound library, file).
  bool isInitialised() const { return initialised_; }
  // The automatic sign-in and the start statistics have both been answered (they run beside the
  // window's start and may end before or after it).
  bool isMemberSessionStarted() const { return memberSessionStarted_; }

  // Jumps to a whole second of the playing song (the lyrics view's double-click).
  void seekTo(int seconds);
  // The screen settings: the body colour (0 the skin's own, 1..7 the swatches) and opacity.
  void showBackground(int type);
  // Settings the window reads live were confirmed in the settings dialog.
  void settingsChanged();
  QWidget* lyricsView() const { return lyricsArea_; }
  // The video area (the slots' video view) in the catalogue's place: shown while a video is
  // docked in the normal mode, the catalogue comes back when it hides. Null without the slot.
  QWidget* videoArea() const { return videoArea_; }
  void showVideoArea(bool on);
  bool videoAreaShown() const { return videoShown_; }
  // A dialog's handler in the monitor channel's ring of recent actions.
  void recordAction(const std::string& operation, const std::string& detail);
  // The video side: its last playback action ("<MediaId>,Play" ...) in the monitor channel, and
  // its playing state for the panel and MPRIS.
  void setLastVideoAction(const std::string& text);
  void videoPlayingChanged(bool playing);
  // The open video's position and length (milliseconds), for the desktop's media controls.
  void videoProgress(int positionMs, int durationMs);

 signals:
  void initialised();
  void memberSessionStarted();
  // Repeat or shuffle changed (Global's repeat_ and random_): every control showing them follows.
  void playModesChanged();
  // The updater `program` is to run with "update" once this player has ended.
  void updaterWanted(const QString& program);
  // What the views placed through PlayerSlots follow (the lyrics view): a song started, the
  // engine's position report (whole seconds), lyrics arrived for an item, playback stopped.
  void songStarted(PlayItem* item);
  void positionReported(int seconds, int length);
  void lyricsArrived(PlayItem* item);
  void playbackStopped();
  // The window changed its mode (the compact modes have no room for the video area).
  void modeChanged(int mode);

public:
  // ---- What tests and the tray look at ----
  int mode() const { return mode_; }
  void setMode(int mode);
  bool maximisedMode() const { return maximised_; }
  QSize normalSize() const { return normalSize_; }
  ui::playlist::PlayListModel& playList() { return *listModel_; }
  ui::playlist::PlayListPanel* listPanel() const { return listPanel_; }
  player::PlayerColumn* column() const { return column_; }
  core::EngineHost* host() const { return host_.get(); }
  QSystemTrayIcon* tray() const { return tray_; }
  // The tray menu as it would open now (entries, checks, greyed rows).
  QMenu* buildTrayMenu();

  // ---- core::WindowSide ----
  void showMessage(const std::string& text) override;
  bool showMessageWithRetry(const std::string& text, const std::string& retryButton) override;
  bool confirm(const std::string& text, const std::string& okButton, const std::string& cancelButton) override;
  void post(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override;
  void send(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) override;
  void callScript(const std::string& code, const std::string& data) override;
  void setWaitCursor(bool on) override;
  void showLoginDialog() override;
  void closeLoginDialog() override;
  void focusLoginField(LoginField field) override;
  core::DialogEnd showLoginNotice(bool& dontShowToday) override;
  void setLikeHint(const std::string& text) override;
  void showStoppedState() override;
  void showSongStarted(PlayItem* item) override;
  void showSongNotification(PlayItem* item) override;
  void showPreviewNotice() override;
  void notifyDeskBand(bool playing) override;
  void stopVideo() override;

  // ---- playqueue::PlayQueueEvent (the play list's notices) ----
  // The short answers to a button (nothing before or after, nothing chosen) are in-window notices
  // that fade by themselves; limits and failures are messages the member confirms.
  void showNotice(const std::string& text) override;
  void stopForNoSong(const std::string& lastAction) override;

  // ---- ui::web::WebViewOwner (app/player/web_owner.cpp) ----
  core::ZemyoMusicCore& webCore() override;
  void songsAddedFromWeb(PlayItem* first, bool played) override;
  void addVideosFromWeb(const std::string& ids, bool play) override;
  void runDownloadWindow(const std::string& request) override;
  void showWebNotice(const std::string& text) override;
  void signInWanted() override;
  void pageLoaded(const std::string& address, bool servicePage) override;
  void pageLoadFailed(int error) override;
  void setWebWaitCursor(bool on) override;
  void keyInPage(int qtKey, bool down) override;
  void wheelVolume(int delta) override;

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void buildLayout();
  void placeAtStart();
  void applyModeGeometry();
  // The catalogue or the video area in the normal mode, neither in the compact modes.
  void showAreasOfMode();
  void rememberGeometry();
  void startMonitor();
  void startEngine();
  void finishInit();
  void createTray();
  void createMpris();
  // The sound library's interface version and its FLAC support; the player runs on either way.
  void checkSoundLibrary();
  void activate();
  void onCopyData(const platform::CopyData& cds);
  // A file of the command line or of a second instance: found or added, selected, played.
  void openFile(const std::string& path);
  void shutdown();

  // Playback
  void playItem(PlayItem* item);
  void playPause();
  void playNext();
  void playPrevious();
  void stopPlayback(const std::string& lastAction);
  void seekBy(int seconds);
  void seekToPercent(int percent);
  void onPosition(int position, int length);
  void onSlider(int id, int value, bool released);
  void refreshPlayState();
  void refreshVolume();
  void updateMpris();
  void showMainMenu();
  void openAlbumPanel(const QPoint& globalPos);
  void addFiles(const QStringList& paths);
  void addFolder(const QString& folder);
  void downloadSelected();
  void rowMenuCommand(int offset);
  void openSeam(int command);
  // A key that the shortcut records or the list keys take; true when it was used.
  bool handleShortcut(QKeyEvent* event);
  // Runs the action of a matched shortcut record (Global::Shortcut); false for -1.
  bool runShortcut(int match);
  // The web view's parts of the window (web_owner.cpp): Esc closes the page's pop-up; the view
  // goes before the engine stops, so no page command reaches a stopped core.
  bool closeWebPopup();
  void releaseWebView();
  bool typingInEdit() const;
  bool signedIn();
  // The monitor channel's last playback action ("<MediaId>,Seek" ...).
  void setLastAction(const std::string& text);
  // A transport command for the open video, if there is one (true: the video took it).
  bool videoTakes(player::PlayerSlots::VideoCommand command);
  PlayItem* songInUse();

  const StartupState& startup_;
  QtMessageLoop* loop_;
  player::PlayerSlots slots_;
  platform::WindowHandle hwnd_ = 0;
  std::unique_ptr<platform::WindowEndpoint> endpoint_;
  MonitorChannel monitorChannel_;
  PanelChannel panelChannel_;
  DeskBandLink deskBand_{panelChannel_};  // the mini panel over panelChannel_
  NowPlayingAnnouncer* bandCard_ = nullptr;  // the now-playing card the panel asks for (Qt child)
  std::uint32_t flacPlugin_ = 0;
  static constexpr const char* kFlacPlugin = "soundlib-flac";

  // Widgets (owned by Qt's parent chain).
  player::TitleBar* title_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* webArea_ = nullptr;
  bool webAreaFromSlots_ = false;  // webArea_ is the slots' catalogue (else the plain placeholder)
  QWidget* videoArea_ = nullptr;
  bool videoShown_ = false;  // the video area is wanted in the catalogue's place
  QWidget* side_ = nullptr;
  player::PlayerColumn* column_ = nullptr;
  QWidget* listArea_ = nullptr;
  QStackedWidget* listStack_ = nullptr;
  QWidget* lyricsArea_ = nullptr;
  QWidget* compactToggle_ = nullptr;
  ui::playlist::PlayListPanel* listPanel_ = nullptr;
  ui::menus::AlbumPanel* albumPanel_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QPointer<QMenu> openMenu_;

  // The play list and the engine.
  std::unique_ptr<ui::playlist::PlayListModel> listModel_;
  std::unique_ptr<ui::playlist::QueueSongList> songQueue_;
  std::unique_ptr<core::EngineHost> host_;
  std::unique_ptr<player::MprisService> mpris_;

  // Window state (GUI thread only).
  int mode_ = Normal;
  int lastCompactMode_ = Mini;
  bool maximised_ = false;
  QSize normalSize_{1080, 720};
  int smallHeight_ = 640;
  bool onTop_ = false;
  bool quitting_ = false;
  bool shutDown_ = false;
  bool sliderDragging_ = false;  // the position slider is held: the end of a song waits
  int lastWholeSecond_ = -1;
  double shownPosition_ = 0;
  int videoPositionMs_ = 0, videoDurationMs_ = 0;  // the open video's, from the video side
  int totalTime_ = 0;
  int waitCursorDepth_ = 0;
  bool resizing_ = false;
  bool initialised_ = false;
  bool memberSessionStarted_ = false;
  std::string latestVersion_;  // GUI thread; set when the update check answers
  QColor background_;  // the body colour of the screen settings; invalid: the skin's own
  // The store's first-launch flag as it was at start: the start statistics report it even when
  // the first page (which clears the flag with "217") is done before them.
  bool startedAfterInstall_ = false;
  bool webWaitCursor_ = false;  // the busy cursor of a navigation the window started
};
