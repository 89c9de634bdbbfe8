#pragma once
// The player's main window. It owns the channels to the monitor and the mini panel, is reachable
// from a second player instance by its title, and receives every message the engine posts.
#include <QWidget>
#include <memory>

#include "app/channels/monitor_channel.h"
#include "app/core/engine_host.h"
#include "app/player/qt_window_side.h"
#include "app/startup/player_startup.h"
#include "platform/messages.h"
#include "platform/window_endpoint.h"

class QtMessageLoop;

class CZemyoMusicDlg : public QWidget, public platform::MessageHandler {
  Q_OBJECT
public:
  CZemyoMusicDlg(const StartupState& startup, QtMessageLoop* loop);
  ~CZemyoMusicDlg() override;

  platform::WindowHandle handle() const { return hwnd_; }
  // The main window's initialisation: channels, monitor, reachability.
  void OnInitDialog();

  platform::LRESULT handleMessage(std::uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) override;
  // Ends the player the normal way (the quit command, a session logout).
  void quit();

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void startMonitor();
  // The sound library's interface version and its FLAC support; the player runs on either way.
  void checkSoundLibrary();
  void activate();
  void onCopyData(const platform::CopyData& cds);
  void openFile(const std::string& path);
  // The engine behind the window: started in the initialisation, stopped in shutdown().
  void startEngine();
  void shutdown();

  const StartupState& startup_;
  QtMessageLoop* loop_;
  std::unique_ptr<QtWindowSide> windowSide_;
  std::unique_ptr<core::EngineHost> host_;
  platform::WindowHandle hwnd_ = 0;
  std::unique_ptr<platform::WindowEndpoint> endpoint_;
  MonitorChannel monitorChannel_;
  PanelChannel panelChannel_;
  std::uint32_t flacPlugin_ = 0;
  static constexpr const char* kFlacPlugin = "soundlib-flac";
  bool quitting_ = false;
  bool shutDown_ = false;
};
