#include "app/player/zemyo_music_dlg.h"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <cstring>

#include "app/core/window_messages.h"
#include "app/player/qt_message_loop.h"
#include "ui/skin/shared_fonts.h"
#include "settings/global.h"
#include "audio/soundlib/sound_library.h"
#include "app/startup/single_instance.h"
#include "platform/codepage.h"
#include "platform/process.h"
#include "store/cppsqlite3_db.h"
#include "vexil/log.h"

CZemyoMusicDlg::CZemyoMusicDlg(const StartupState& startup, QtMessageLoop* loop) : startup_(startup), loop_(loop) {
  hwnd_ = platform::registerWindow(this, loop);
}

CZemyoMusicDlg::~CZemyoMusicDlg() {
  shutdown();
  platform::unregisterWindow(hwnd_);
}

void CZemyoMusicDlg::OnInitDialog() {
  vexil::log("CZemyoMusicDlg OnInitDialog started");
  setWindowTitle(QString::fromUtf8(kMainWindowTitle));
  setWindowIcon(QIcon::fromTheme("zemyomusic", QIcon::fromTheme("audio-x-generic")));
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  if (!panelChannel_.create()) vexil::log("CZemyoMusicDlg::OnInitDialog cannot create zemyo_mmserver");
  if (!monitorChannel_.create(hwnd_, static_cast<std::uint32_t>(::getpid()), startup_.systemInfo))
    vexil::log("CZemyoMusicDlg::OnInitDialog cannot create zemyo_monitor");
  startMonitor();

  endpoint_ = std::make_unique<platform::WindowEndpoint>(kMainWindowTitle, hwnd_);
  if (!endpoint_->valid()) vexil::log("CZemyoMusicDlg::OnInitDialog the window cannot be reached by other programs");

  const auto& g = Global::instance();
  const auto& pos = g.lastPosition_;
  resize(pos[2] > 0 ? pos[2] : 1080, pos[3] > 0 ? pos[3] : 720);
  if (pos[0] || pos[1]) move(pos[0], pos[1]);
  SharedFonts::instance().create();
  setFont(SharedFonts::instance().font(13, 400));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(QString::fromUtf8(kMainWindowTitle), this);
  title->setFont(SharedFonts::instance().font(19, 700));
  layout->addWidget(title);

  startEngine();
  checkSoundLibrary();
  if (!startup_.cmd.openFile.empty()) openFile(startup_.cmd.openFile);
  vexil::log("CZemyoMusicDlg OnInitDialog ended");
}

void CZemyoMusicDlg::startEngine() {
  core::EngineHostConfig config;
  config.monitorChannel = monitorChannel_.valid() ? &monitorChannel_ : nullptr;
  config.closeStoreOnStop = true;
  config.debugMode = startup_.debugMode;
  windowSide_ = std::make_unique<QtWindowSide>(this, hwnd_);
  host_ = std::make_unique<core::EngineHost>(CppSQLite3DB::instance(), *loop_, std::move(config));
  host_->start(*windowSide_, hwnd_);
  windowSide_->setSignIn([this](const std::string& id, const std::string& password, bool keepSignedIn) {
    if (host_ && host_->running()) host_->core().loginTyped(id, password, keepSignedIn);
  });
  auto& db = CppSQLite3DB::instance();
  host_->core().autoLogin();
  host_->core().sendStartStatistics(db.firstLaunch_ != 0, startup_.cmd.autoRun);
}

void CZemyoMusicDlg::checkSoundLibrary() {
  auto& sound = soundlib::SoundLibrary::instance();
  const QString title = QString::fromUtf8(kMainWindowTitle);
  if ((sound.getVersion() >> 16) != 0x0204)
    QMessageBox::critical(this, title, QString::fromUtf8("BASS.DLL버전이 일치하지 않습니다."));
  flacPlugin_ = sound.pluginLoad(kFlacPlugin);
  if (flacPlugin_ == 0) QMessageBox::critical(this, title, QString::fromUtf8("bassflac.dll을 찾을 수 없습니다."));
}

void CZemyoMusicDlg::startMonitor() {
  const std::string monitor = startup_.paths.programDir + "zemyomusicmonitor";
  auto r = platform::spawnProcess(monitor, {"run"}, startup_.paths.programDir);
  if (!r.ok()) vexil::log("zemyomusicmonitor.exe 구동에 실패하였습니다.(%d)", r.error);
}

platform::LRESULT CZemyoMusicDlg::handleMessage(std::uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) {
  switch (msg) {
    case core::UM_LYRICS_READY:
      if (host_ && host_->running()) host_->core().onLyricsReady(reinterpret_cast<PlayItem*>(lParam));
      return 0;
    case core::UM_PLAY_ITEM:
      if (host_ && host_->running() && wParam == 1) host_->core().playMusicItem(reinterpret_cast<PlayItem*>(lParam));
      return 0;
    case UM_ACTIVATE_PLAYER:
      activate();
      return 0;
    case platform::WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const platform::CopyData*>(lParam);
      if (cds && cds->dwData == COPYDATA_OPEN_FILE) {
        onCopyData(*cds);
        return 1;
      }
      return 0;
    }
    default:
      return 0;
  }
}

void CZemyoMusicDlg::activate() {
  if (isMinimized()) showNormal();
  else show();
  raise();
  activateWindow();
}

void CZemyoMusicDlg::onCopyData(const platform::CopyData& cds) {
  // The sender's buffer holds at most 256 bytes including the NUL: never read past either.
  const char* bytes = static_cast<const char*>(cds.lpData);
  size_t n = ::strnlen(bytes, std::min<size_t>(cds.cbData, kForwardBufferSize));
  std::string text = trimQuotes(platform::cp949ToUtf8(std::string(bytes, n)));
  vexil::log("CZemyoMusicDlg::OnCopyData %s", text.c_str());
  if (isReadableFile(text)) openFile(text);
}

void CZemyoMusicDlg::openFile(const std::string& path) {
  // The play queue takes the file once it exists in this build; until then the request is logged.
  vexil::log("CZemyoMusicDlg::OpenFile %s", path.c_str());
}

void CZemyoMusicDlg::quit() {
  quitting_ = true;
  close();
  // A hidden window gets no close event: end here too.
  if (!isVisible()) {
    monitorChannel_.setNormalExit(true);
    QApplication::quit();
  }
}

void CZemyoMusicDlg::closeEvent(QCloseEvent* event) {
  if (Global::instance().exitToTray_ && !quitting_) {
    hide();
    event->ignore();
    return;
  }
  monitorChannel_.setNormalExit(true);
  // Plug-ins go before the library shuts its outputs down.
  if (flacPlugin_) soundlib::SoundLibrary::instance().pluginFree(flacPlugin_);
  flacPlugin_ = 0;
  soundlib::SoundLibrary::instance().free();
  event->accept();
  QApplication::quit();
}

void CZemyoMusicDlg::shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  // The engine stops first; the window's own parts go once the network is down; the store is
  // closed and the settings saved by the host.
  if (host_) {
    host_->stop([this] { endpoint_.reset(); });
  } else {
    endpoint_.reset();
    CppSQLite3DB::instance().close();
    Global::instance().save();
  }
  // The monitor sees a normal end only when the window went through its close path.
  panelChannel_.close();
  monitorChannel_.close();
}
