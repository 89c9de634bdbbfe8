/*
 * The player's frameless main window. It builds the title bar, the catalogue area, the video area,
 * the player column and the list, places itself by the stored mode, starts the engine and the
 * member session, and finishes the rest after the first paint. Messages posted to its registered
 * handle (the engine's reports, the desk band panel, other programs, the tray menu) come in
 * through handleMessage, and button, menu and key commands go through OnCommand. Playback state is
 * mirrored to the column, the list, the desk band and MPRIS. Shutdown takes a fixed order: the
 * event filter and web view, MPRIS, the engine with a teardown callback, then the sound library
 * and the channels.
 */
#include "app/player/zemyo_music_dlg.h"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <cerrno>
#include <cstring>
#include <set>

#include "app/channels/outside_messages.h"
#include "app/core/engine_host.h"
#include "app/core/texts.h"
#include "app/core/window_messages.h"
#include "app/core/zemyo_music_core.h"
#include "app/player/command_ids.h"
#include "app/player/key_codes.h"
#include "app/player/mpris.h"
#include "app/player/player_column.h"
#include "app/player/qt_message_loop.h"
#include "app/player/title_bar.h"
#include "app/player/window_placement.h"
#include "app/startup/command_line.h"
#include "app/startup/single_instance.h"
#include "app/update/update_texts.h"
#include "audio/engine/audio_volume.h"
#include "audio/engine/local_player.h"
#include "audio/engine/main_window_link.h"
#include "audio/playqueue/play_queue_notices.h"
#include "audio/soundlib/sound_library.h"
#include "media/avlib/av_preload.h"
#include "platform/codepage.h"
#include "platform/helper_programs.h"
#include "platform/process.h"
#include "settings/global.h"
#include "store/cppsqlite3_db.h"
#include "ui/dialogs/dialog_frame.h"
#include "ui/dialogs/screen_dlg.h"
#include "ui/menus/album_panel.h"
#include "ui/notify/inner_toast.h"
#include "ui/notify/now_playing.h"
#include "ui/menus/player_menus.h"
#include "ui/playlist/play_list_model.h"
#include "ui/playlist/play_list_panel.h"
#include "ui/playlist/play_list_view.h"
#include "ui/playlist/queue_song_list.h"
#include "ui/skin/glyphs.h"
#include "ui/skin/palette.h"
#include "ui/skin/shared_fonts.h"
#include "ui/widgets/skin_button.h"
#include "ui/widgets/skin_edit.h"
#include "ui/widgets/skin_slider.h"
#include "vexil/log.h"

namespace {

// Message numbers posted to this window's own handle and dispatched by handleMessage; the
// UM_BAND_* ones carry the desk band panel's requests and UM_MENU_COMMAND the tray menu's choices.
constexpr std::uint32_t UM_MENU_COMMAND = 0x468;
constexpr std::uint32_t UM_OPEN_SETTINGS = 0x469;
constexpr std::uint32_t UM_SLIDER_MOVING = 0x46C;
constexpr std::uint32_t UM_SLIDER_RELEASED = 0x46D;
constexpr std::uint32_t UM_LIST_SELECTION = 0x482;
constexpr std::uint32_t UM_LIST_RELOAD = 0x483;
constexpr std::uint32_t UM_NET_ERROR_PAGE = 0x484;
constexpr std::uint32_t UM_REPAINT = 0x485;
constexpr std::uint32_t UM_SHOW_INFORMATION = 0x48B;
constexpr std::uint32_t UM_BAND_HIDE = 0x4C9;
constexpr std::uint32_t UM_BAND_SHOW = 0x4CA;
constexpr std::uint32_t UM_BAND_PREVIOUS = 0x4CB;
constexpr std::uint32_t UM_BAND_PLAY_PAUSE = 0x4CC;
constexpr std::uint32_t UM_BAND_NEXT = 0x4CD;
constexpr std::uint32_t UM_BAND_NOTIFICATION = 0x4CE;
constexpr std::uint32_t UM_BAND_VOLUME = 0x4CF;
constexpr std::uint32_t UM_BAND_MUTE = 0x4D0;

// The width in pixels of the band along each edge where a left press starts a system resize and
// mouseMoveEvent shows a resize cursor.
constexpr int kResizeMargin = 6;
// addFolder builds its "*.ext" filters from these; the add-files dialog lists the same six in its
// own filter string, so both change together.
const char* const kAudioExtensions[] = {"mp3", "flac", "ogg", "wav", "mp1", "mp2"};

QString placeholderText(const QString& what) { return what; }

// The top-level window of an object the application's event filter sees, or null for one that
// is not a widget. The browser engine's objects pass through that filter too; their classes live
// hidden in the engine's library, where the undefined-behaviour checker cannot verify a call on
// them and would stop the program, so this one look is exempt from that check.
__attribute__((no_sanitize("vptr"))) QWidget* windowOf(QObject* object) {
  return object && object->isWidgetType() ? static_cast<QWidget*>(object)->window() : nullptr;
}

// A centred, word-wrapped label in the skin's panel and dim-text colours that stands where the
// seams give no web view or lyrics view; the parent owns it.
QWidget* placeholder(QWidget* parent, const QString& text) {
  auto* label = new QLabel(placeholderText(text), parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setAutoFillBackground(true);
  QPalette pal = label->palette();
  pal.setColor(QPalette::Window, ui::skin::palette().panel);
  pal.setColor(QPalette::WindowText, ui::skin::palette().textDim);
  label->setPalette(pal);
  return label;
}

}  // namespace

// The handle comes first: every post() and every report from the engine and other programs targets
// it. Many methods call slots_.dialogs without checking, so skinned dialogs fill in when the seams
// give none. Mouse tracking lets mouseMoveEvent change the cursor at the edges without a pressed
// button.
CZemyoMusicDlg::CZemyoMusicDlg(const StartupState& startup, QtMessageLoop* loop, player::PlayerSlots seams)
    : startup_(startup), loop_(loop), slots_(std::move(seams)) {
  hwnd_ = platform::registerWindow(this, loop);
  if (!slots_.dialogs) slots_.dialogs = player::makeSkinnedDialogs(*this);
  setWindowFlag(Qt::FramelessWindowHint, true);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// The recorder is cleared first so that dialogs closed during shutdown do not call back into this
// window; the handle stays registered until shutdown has run.
CZemyoMusicDlg::~CZemyoMusicDlg() {
  CDialogFrame::setActionRecorder({});
  shutdown();
  platform::unregisterWindow(hwnd_);
}

// ---------------------------------------------------------------------------------------------
// Initialisation

void CZemyoMusicDlg::setLastAction(const std::string& text) {
  // Songs ('M') and videos ('V') keep separate last-action records in the monitor channel; nothing
  // is recorded while the channel is not valid.
  if (monitorChannel_.valid()) monitorChannel_.setLastPlayback('M', text);
}

void CZemyoMusicDlg::setLastVideoAction(const std::string& text) {
  if (monitorChannel_.valid()) monitorChannel_.setLastPlayback('V', text);
}

void CZemyoMusicDlg::videoPlayingChanged(bool playing) {
  deskBand_.notifyPlaying(playing);
  updateMpris();
}

// Negative values become 0. Only a changed length rebuilds the whole MPRIS state; otherwise the
// position is passed on in microseconds, so 12,500 ms becomes 12,500,000.
void CZemyoMusicDlg::videoProgress(int positionMs, int durationMs) {
  videoPositionMs_ = std::max(0, positionMs);
  const bool lengthChanged = durationMs != videoDurationMs_;
  videoDurationMs_ = std::max(0, durationMs);
  // Clients read the position when they need it; a new length is announced with the metadata.
  if (lengthChanged)
    updateMpris();
  else if (mpris_)
    mpris_->setPosition(qint64(videoPositionMs_) * 1000);
}

// False when there is no video seam or the video player declines, and each caller then runs the
// song player's own action.
bool CZemyoMusicDlg::videoTakes(player::PlayerSlots::VideoCommand command) {
  return slots_.controlVideo && slots_.controlVideo(command);
}

void CZemyoMusicDlg::OnInitDialog() {
  vexil::log("CZemyoMusicDlg OnInitDialog started");
  setWindowTitle(QString::fromUtf8(kMainWindowTitle));
  setWindowIcon(ui::skin::appIcon());
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  // Both channels are created against this window's handle; a failure is only logged and start-up
  // goes on. The monitor program is started after its channel exists.
  if (!panelChannel_.create(hwnd_)) vexil::log("CZemyoMusicDlg::OnInitDialog cannot create zemyo_mmserver");
  deskBand_.setProgramDir(startup_.paths.programDir);
  if (!monitorChannel_.create(hwnd_, static_cast<std::uint32_t>(::getpid()), startup_.systemInfo))
    vexil::log("CZemyoMusicDlg::OnInitDialog cannot create zemyo_monitor");
  startMonitor();

  // Makes the window reachable by other programs under the main window's title;
  // outside::playerAccepts decides which of their messages are taken.
  endpoint_ = std::make_unique<platform::WindowEndpoint>(kMainWindowTitle, hwnd_, outside::playerAccepts);
  if (!endpoint_->valid()) vexil::log("CZemyoMusicDlg::OnInitDialog the window cannot be reached by other programs");

  // The shared fonts must exist before setFont below and before any dialog asks for one.
  SharedFonts::instance().create();
  NoticeBoard::instance().setHost(this);
  // Every dialog's initialisation and commands go into the monitor channel's ring of actions.
  CDialogFrame::setActionRecorder(
      [this](const std::string& operation, const std::string& detail) { recordAction(operation, detail); });
  setFont(SharedFonts::instance().font(14, 400));
  setStyleSheet(ui::skin::styleSheet());

  // The play list before the engine: the flows add into it from their first step.
  listModel_ = std::make_unique<ui::playlist::PlayListModel>(CppSQLite3DB::instance(), Global::instance(), *this);
  // songQueue_ wraps the list model and is handed to the engine in startEngine, so it must exist
  // before that call.
  songQueue_ = std::make_unique<ui::playlist::QueueSongList>(*listModel_);
  listModel_->queue().loadFromStore();
  // placeAtStart and applyModeGeometry touch the title bar, side column and list area, so the
  // layout has to be built first.
  buildLayout();
  placeAtStart();
  showBackground(Global::instance().backgroundType_);
  // The transparency setting is clamped to 0..95 and turned into opacity: 30 gives 0.70, and 120
  // gives 0.05, so the window never becomes fully invisible.
  setWindowOpacity((100 - std::clamp(Global::instance().transparency_, 0, 95)) / 100.0);
  // The keyboard starts on the play button, not on whatever control came first.
  column_->playButton()->setFocus();

  startEngine();
  // Read before goHome below, because pageLoaded clears firstLaunch_ when the first service page
  // arrives.
  startedAfterInstall_ = CppSQLite3DB::instance().firstLaunch_ != 0;
  // Automatic sign-in, then the start statistics (an "autorun" start counts as automatic). Their
  // requests run beside the window, which paints and answers meanwhile; what they change is
  // changed here on this thread when each answer comes.
  host_->startMemberSession(startedAfterInstall_, startup_.cmd.autoRun, [this] {
    // Runs on this thread when the session's requests have answered; the repaint and the signal
    // let the window and listeners show the signed-in state.
    memberSessionStarted_ = true;
    update();
    emit memberSessionStarted();
  });
  // The catalogue loads while the rest of the start-up goes on.
  if (slots_.goHome) slots_.goHome(false);
  // The rest waits for the first paint: the member sees the window with the list at once.
  QTimer::singleShot(0, this, &CZemyoMusicDlg::finishInit);
}

// The zero-time timer can fire after the window has already shut down, hence the guard. Tray,
// MPRIS, the sound library check and a file named on the command line all wait until the engine
// runs; initialised_ is set only after all of them.
void CZemyoMusicDlg::finishInit() {
  if (shutDown_ || !host_) return;
  createTray();
  createMpris();
  checkSoundLibrary();
  refreshVolume();
  if (!startup_.cmd.openFile.empty()) openFile(startup_.cmd.openFile);
  media::avlib::preload();  // FFmpeg loads beside the shown window, ready before a first play
  initialised_ = true;
  vexil::log("CZemyoMusicDlg OnInitDialog ended");
  emit initialised();
}

void CZemyoMusicDlg::buildLayout() {
  // The one-pixel margins leave room for the frame line that paintEvent draws around the window's
  // edge.
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(1, 1, 1, 1);
  root->setSpacing(0);
  title_ = new player::TitleBar(this);
  connect(title_, &player::TitleBar::command, this, &CZemyoMusicDlg::OnCommand);
  // A maximised window returns to the normal size (kModeNormal clears maximised_); otherwise
  // kModeFull maximises it.
  connect(title_, &player::TitleBar::maximiseToggled, this,
          [this] { OnCommand(maximised_ ? player::cmd::kModeNormal : player::cmd::kModeFull); });
  root->addWidget(title_);

  body_ = new QWidget(this);
  auto* h = new QHBoxLayout(body_);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  webArea_ = slots_.makeWebView ? slots_.makeWebView(body_) : nullptr;
  // Records whether the web area came from the seam: releaseWebView deletes only that one, never
  // the placeholder.
  webAreaFromSlots_ = webArea_ != nullptr;
  if (!webArea_) webArea_ = placeholder(body_, QStringLiteral("음악 서비스 화면이 이 자리에 표시됩니다."));
  webArea_->setAccessibleName(QStringLiteral("음악 서비스 화면"));
  h->addWidget(webArea_, 1);
  // The video area takes the catalogue's place while a video is docked (hidden until then).
  videoArea_ = slots_.makeVideoView ? slots_.makeVideoView(body_) : nullptr;
  if (videoArea_) {
    videoArea_->setAccessibleName(QStringLiteral("뮤직비디오 화면"));
    videoArea_->hide();
    h->addWidget(videoArea_, 1);
  }

  side_ = new QWidget(body_);
  // 360 is the normal mode's width; applyModeGeometry narrows it to the compact width for the mini
  // and small modes.
  side_->setFixedWidth(360);
  auto* sv = new QVBoxLayout(side_);
  sv->setContentsMargins(0, 0, 0, 0);
  sv->setSpacing(0);
  column_ = new player::PlayerColumn(side_);
  connect(column_, &player::PlayerColumn::command, this, &CZemyoMusicDlg::OnCommand);
  connect(column_, &player::PlayerColumn::sliderMoving, this, [this](int id, int v) { onSlider(id, v, false); });
  connect(column_, &player::PlayerColumn::sliderReleased, this, [this](int id, int v) { onSlider(id, v, true); });
  sv->addWidget(column_);
  // The mute button's menu opens the sound output panel (volume, mute, output devices).
  column_->muteButton()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(column_->muteButton(), &QWidget::customContextMenuRequested, this,
          [this] { OnCommand(player::cmd::kSoundOutput); });

  // The list area: tabs for the list and the lyrics, then one of the two.
  listArea_ = new QWidget(side_);
  auto* lv = new QVBoxLayout(listArea_);
  lv->setContentsMargins(0, 0, 0, 0);
  lv->setSpacing(0);
  auto* tabs = new QHBoxLayout;
  tabs->setContentsMargins(10, 4, 10, 0);
  auto* listTab = new ui::SkinButton(QStringLiteral("재생목록"), ui::SkinButton::Look::Link, listArea_);
  auto* lyricsTab = new ui::SkinButton(QStringLiteral("가사보기"), ui::SkinButton::Look::Link, listArea_);
  listTab->setFixed(true);
  connect(listTab, &QAbstractButton::clicked, this, [this] { OnCommand(player::cmd::kShowList); });
  connect(lyricsTab, &QAbstractButton::clicked, this, [this] { OnCommand(player::cmd::kShowLyrics); });
  tabs->addWidget(listTab);
  tabs->addWidget(lyricsTab);
  tabs->addStretch();
  lv->addLayout(tabs);
  listStack_ = new QStackedWidget(listArea_);
  listPanel_ = new ui::playlist::PlayListPanel(*listModel_, listStack_);
  connect(listPanel_, &ui::playlist::PlayListPanel::command, this, &CZemyoMusicDlg::OnCommand);
  auto* view = listPanel_->view();
  connect(view, &ui::playlist::PlayListView::playRequested, this, &CZemyoMusicDlg::playItem);
  // The row menu's state is built at each opening, and the menu deletes itself on close. openMenu_
  // keeps it so that Escape and the main menu button can close it.
  connect(view, &ui::playlist::PlayListView::contextMenuRequested, this, [this](PlayItem* item, const QPoint& at) {
    ui::menus::SongMenuState s;
    s.hasMediaId = item && !item->mediaId_.empty();
    s.signedIn = signedIn();
    s.lyricsShown = Global::instance().showLyrics_;
    // The menu's numbers start at kRowMenuFirst; OnCommand handles +3 as add-to-album and hands
    // the other offsets 0..7 to rowMenuCommand.
    auto* menu = ui::menus::buildSongMenu(player::cmd::kRowMenuFirst, s, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &ui::menus::PopupMenu::command, this, &CZemyoMusicDlg::OnCommand);
    openMenu_ = menu;
    menu->popup(at);
  });
  // Files dropped on the list take the same path as the add-files dialog, folders included.
  connect(listModel_.get(), &ui::playlist::PlayListModel::filesDropped, this, &CZemyoMusicDlg::addFiles);
  listStack_->addWidget(listPanel_);
  lyricsArea_ = slots_.makeLyricsView ? slots_.makeLyricsView(listStack_)
                                      : placeholder(listStack_, QStringLiteral("가사가 이 자리에 표시됩니다."));
  listStack_->addWidget(lyricsArea_);
  // The tabs follow what is shown, whoever switched it (the tabs, the menu, a page's songs).
  connect(listStack_, &QStackedWidget::currentChanged, this, [this, listTab, lyricsTab] {
    listTab->setFixed(listStack_->currentWidget() == listPanel_);
    lyricsTab->setFixed(listStack_->currentWidget() == lyricsArea_);
  });
  lv->addWidget(listStack_, 1);
  sv->addWidget(listArea_, 1);

  // In the compact modes: the button that opens or folds the list ("재생목록 펼침" / "접음").
  auto* toggle = new ui::SkinButton(QStringLiteral("재생목록 펼침"), ui::SkinButton::Look::Link, side_);
  toggle->setGlyph(ui::skin::Glyph::ListOpen);
  connect(toggle, &QAbstractButton::clicked, this, [this] { OnCommand(player::cmd::kMiniSmall); });
  compactToggle_ = toggle;
  sv->addWidget(compactToggle_);
  h->addWidget(side_);
  root->addWidget(body_, 1);

  albumPanel_ = new ui::menus::AlbumPanel(this);
  // Adds the list's selection as it stands when the album is chosen; nothing happens while the
  // engine is not running.
  connect(albumPanel_, &ui::menus::AlbumPanel::albumChosen, this, [this](const QString& id, const QString&) {
    if (host_ && host_->running()) host_->core().addToMyAlbum(id.toStdString(), listModel_->queue().selection());
  });
  connect(albumPanel_, &ui::menus::AlbumPanel::newAlbumRequested, this, [this](const QString& name) {
    if (host_ && host_->running()) host_->core().addToNewAlbum(name.toStdString(), listModel_->queue().selection());
  });

  // Keys are seen before the focused control (the search bar, the list) takes them.
  qApp->installEventFilter(this);
  const auto& g = Global::instance();
  column_->setRepeat(g.repeat_);
  column_->setShuffle(g.random_);
  column_->setVolume(g.volume_, g.mute_);
}

void CZemyoMusicDlg::placeAtStart() {
  auto& g = Global::instance();
  // A stored corner counts as on screen when any screen's full geometry contains it.
  const auto onScreen = [](const QPoint& p) {
    for (QScreen* s : QGuiApplication::screens())
      if (s->geometry().contains(p)) return true;
    return false;
  };
  const auto placement = player::placeAtStart(g.lastMode_, g.lastPosition_, g.showLyrics_, onScreen);
  normalSize_ = placement.normalSize;
  if (g.lastMode_ == Small) smallHeight_ = placement.geometry.height();
  // The settings may hold any number, so the mode is clamped to 0..2 before use.
  mode_ = std::clamp(g.lastMode_, 0, 2);
  if (mode_ != Normal) lastCompactMode_ = mode_;
  // setGeometry gives the stored rectangle, applyModeGeometry then sizes it for the mode, and the
  // last move puts the stored corner back, which applyModeGeometry skips for a maximised window.
  setGeometry(placement.geometry);
  applyModeGeometry();
  move(placement.geometry.topLeft());
}

// rememberGeometry runs while mode_ still holds the old mode, so the size it keeps belongs to the
// mode being left. A compact mode clears maximised_, and the chosen mode goes into the settings at
// once.
void CZemyoMusicDlg::setMode(int mode) {
  mode = std::clamp(mode, 0, 2);
  rememberGeometry();
  mode_ = mode;
  if (mode_ != Normal) lastCompactMode_ = mode_;
  if (mode_ != Normal) maximised_ = false;
  Global::instance().lastMode_ = mode_;
  applyModeGeometry();
  emit modeChanged(mode_);
}

void CZemyoMusicDlg::showVideoArea(bool on) {
  if (!videoArea_) return;
  videoShown_ = on;
  showAreasOfMode();
}

// Compact modes show neither area. In normal mode the video area replaces the web area while a
// video is shown and the area exists; otherwise the web area shows.
void CZemyoMusicDlg::showAreasOfMode() {
  const bool compact = mode_ != Normal;
  webArea_->setVisible(!compact && !(videoShown_ && videoArea_));
  if (videoArea_) videoArea_->setVisible(!compact && videoShown_);
}

void CZemyoMusicDlg::rememberGeometry() {
  // Before the window has been created or shown its size is only a default and is not kept. A
  // maximised normal window keeps its earlier normalSize_, so leaving maximised returns to it.
  if (!isVisible() && !testAttribute(Qt::WA_WState_Created)) return;
  if (mode_ == Normal && !maximised_) normalSize_ = size();
  if (mode_ == Small) smallHeight_ = height();
}

void CZemyoMusicDlg::applyModeGeometry() {
  const bool compact = mode_ != Normal;
  title_->setCompact(compact);
  showAreasOfMode();
  listArea_->setVisible(mode_ != Mini);
  compactToggle_->setVisible(compact);
  if (auto* b = qobject_cast<ui::SkinButton*>(compactToggle_)) {
    b->setText(mode_ == Mini ? QStringLiteral("재생목록 펼침") : QStringLiteral("재생목록 접음"));
    b->setGlyph(mode_ == Mini ? ui::skin::Glyph::ListOpen : ui::skin::Glyph::ListClosed);
  }
  // The corner is taken before any resize so that the mode change keeps the top-left corner in
  // place.
  const QPoint corner = pos();
  // The old limits are lifted first; otherwise the mini mode's fixed size would block the larger
  // sizes of the small and normal modes.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  switch (mode_) {
    case Mini: {
      // Two pixels narrower than the window because of the root layout's one-pixel margin on each
      // side: 300 becomes 298.
      side_->setFixedWidth(player::kCompactWidth - 2);
      const int h = player::miniHeight(Global::instance().showLyrics_);
      setFixedSize(player::kCompactWidth, h);
      break;
    }
    case Small:
      side_->setFixedWidth(player::kCompactWidth - 2);
      // The small mode keeps the compact width fixed while its height can grow from 400 upward; it
      // returns to the last small height kept.
      setMinimumSize(player::kCompactWidth, 400);
      setMaximumWidth(player::kCompactWidth);
      resize(player::kCompactWidth, smallHeight_);
      break;
    default:
      side_->setFixedWidth(360);
      setMinimumSize(player::kNormalMinWidth, player::kNormalMinHeight);
      if (maximised_) {
        // A maximised window fills the available geometry of its screen, which leaves out panels
        // and docks.
        if (QScreen* s = screen()) setGeometry(s->availableGeometry());
      } else {
        resize(normalSize_);
      }
  }
  if (!maximised_) move(corner);
}

// The monitor program is found beside the player and started with "run" in the program directory;
// a failure is only logged.
void CZemyoMusicDlg::startMonitor() {
  const std::string monitor = platform::siblingProgram(startup_.paths.programDir, "zemyomusicmonitor");
  auto r = platform::spawnProcess(monitor, {"run"}, startup_.paths.programDir);
  if (!r.ok()) vexil::log("zemyomusicmonitor.exe 구동에 실패하였습니다.(%d)", r.error);
}

void CZemyoMusicDlg::startEngine() {
  core::EngineHostConfig config;
  // The engine gets the monitor channel only when it is valid.
  config.monitorChannel = monitorChannel_.valid() ? &monitorChannel_ : nullptr;
  config.closeStoreOnStop = true;
  config.onUsageNotice = [this](const net::api::UsageNotice& n) {
    slots_.dialogs->showNotice(this, QString::fromStdString(n.title), QString::fromStdString(n.detail));
  };
  // The engine posts position, buffering, stop and volume reports to this window.
  audio::setMainWindow(hwnd_);
  host_ = std::make_unique<core::EngineHost>(CppSQLite3DB::instance(), *loop_, std::move(config));
  host_->start(*this, hwnd_, songQueue_.get());
  host_->player().setDebug(startup_.debugMode);
}

void CZemyoMusicDlg::checkSoundLibrary() {
  auto& sound = soundlib::SoundLibrary::instance();
  const QString title = QString::fromUtf8(kMainWindowTitle);
  // The upper 16 bits of the library's version must match a fixed value; a mismatch shows an error
  // box and start-up goes on.
  if ((sound.getVersion() >> 16) != 0x0204)
    QMessageBox::critical(this, title, QString::fromUtf8("BASS.DLL버전이 일치하지 않습니다."));
  // The handle is kept for shutdown's pluginFree; 0 means the plug-in was not loaded, and an error
  // box says so.
  flacPlugin_ = sound.pluginLoad(kFlacPlugin);
  if (flacPlugin_ == 0) QMessageBox::critical(this, title, QString::fromUtf8("bassflac.dll을 찾을 수 없습니다."));
}

void CZemyoMusicDlg::createTray() {
  // Where the desktop shows no tray, closing must not leave an invisible player: see closeEvent.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    vexil::log("CZemyoMusicDlg::createTray the desktop has no tray: closing the window ends the player");
    return;
  }
  tray_ = new QSystemTrayIcon(ui::skin::appIcon(), this);
  tray_->setToolTip(QString::fromUtf8(kMainWindowTitle));
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) activate();
  });
  // The menu is rebuilt each time it opens, so checks and greyed rows are current.
  auto* menu = new QMenu(this);
  // Each opening builds a fresh menu and moves its actions into the persistent one, reparented so
  // they survive the fresh menu's deferred deletion.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    menu->clear();
    QMenu* fresh = buildTrayMenu();
    for (QAction* a : fresh->actions()) {
      a->setParent(menu);
      menu->addAction(a);
    }
    fresh->deleteLater();
  });
  tray_->setContextMenu(menu);
  tray_->show();
}

QMenu* CZemyoMusicDlg::buildTrayMenu() {
  ui::menus::MainMenuState s;
  const auto& g = Global::instance();
  s.signedIn = signedIn();
  s.onTop = onTop_;
  s.mode = mode_;
  s.maximised = maximised_;
  // Unlike the main menu, the tray menu also shows whether the window is minimised.
  s.minimised = isMinimized();
  s.shuffle = g.random_;
  s.repeat = g.repeat_;
  for (size_t i = 0; i < s.shortcutTexts.size(); ++i) s.shortcutTexts[i] = QString::fromStdString(g.shortcuts_[i].text);
  auto* menu = ui::menus::buildMainMenu(s, this);
  connect(menu, &ui::menus::PopupMenu::command, this, [this](int number) {
    // The choice is posted to the window's own handle, so the command runs later from the message
    // loop rather than inside the menu's signal.
    platform::postMessage(hwnd_, UM_MENU_COMMAND, static_cast<platform::WPARAM>(number), 0);
  });
  return menu;
}

void CZemyoMusicDlg::createMpris() {
  player::MprisActions a;
  a.raise = [this] { activate(); };
  a.quit = [this] { quit(); };
  // While a video is open the desktop's transport reaches the video.
  using V = player::PlayerSlots::VideoCommand;
  // Each transport action goes to an open video first and reaches the song player only when the
  // video declines.
  a.playPause = [this] {
    if (!videoTakes(V::PlayPause)) playPause();
  };
  a.play = [this] {
    if (videoTakes(V::Play)) return;
    // playPause toggles, so play calls it only when nothing is playing (no stream, or paused), and
    // pause only when a stream plays.
    if (!(host_ && host_->player().stream() && !host_->player().paused())) playPause();
  };
  a.pause = [this] {
    if (videoTakes(V::Pause)) return;
    if (host_ && host_->player().stream() && !host_->player().paused()) playPause();
  };
  a.stop = [this] {
    if (!videoTakes(V::Stop)) stopPlayback(std::string());
  };
  a.next = [this] {
    if (!videoTakes(V::Next)) playNext();
  };
  a.previous = [this] {
    if (!videoTakes(V::Previous)) playPrevious();
  };
  // MPRIS offsets come in microseconds: 5,000,000 becomes a 5-second seekBy.
  a.seek = [this](qint64 us) { seekBy(int(us / 1'000'000)); };
  a.setPosition = [this](qint64 us) {
    // Microseconds become a percentage of the song: 90,000,000 µs on a 180-second song gives 9,000
    // / 180 = 50 percent.
    if (totalTime_ > 0) seekToPercent(int(us / 10'000 / totalTime_));
  };
  a.setVolume = [this](double v) {
    // The 0..1 volume becomes 0..100, rounded to the nearest step: 0.456 gives 46.
    if (host_) host_->volume().setFromSlider(int(v * 100 + 0.5), audio::AudioVolume::Origin::Slider);
  };
  mpris_ = std::make_unique<player::MprisService>(std::move(a));
  updateMpris();
}

// ---------------------------------------------------------------------------------------------
// Messages

platform::LRESULT CZemyoMusicDlg::handleMessage(std::uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) {
  const bool running = host_ && host_->running();
  switch (msg) {
    // Both the player's own activate message and the panel's show request bring the window up (see
    // activate).
    case UM_ACTIVATE_PLAYER:
    case UM_BAND_SHOW:
      activate();
      return 0;
    case UM_BAND_HIDE:
      hide();
      return 0;
    case outside::WM_COMMAND:
      // Commands from the user's other programs (the desktop's launchers, scripts), as the
      // window's own buttons give them.
      OnCommand(static_cast<int>(wParam & 0xFFFF));
      return 0;
    case platform::WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const platform::CopyData*>(lParam);
      // Only the open-file type is handled and answered with 1; any other copy-data message gets
      // 0.
      if (cds && cds->dwData == COPYDATA_OPEN_FILE) {
        onCopyData(*cds);
        return 1;
      }
      return 0;
    }
    case UM_MENU_COMMAND:
      OnCommand(static_cast<int>(wParam));
      return 0;
    case UM_OPEN_SETTINGS:
      openSeam(player::cmd::kSettings);
      return 0;
    case audio::UM_PLAY_POSITION:
      onPosition(static_cast<int>(wParam), static_cast<int>(lParam));
      return 0;
    case audio::UM_PLAY_BUFFERING:
      // The buffering level comes in thousandths: 500 shows the column's buffer bar half full.
      column_->setBuffered(double(lParam) / 1000.0);
      return 0;
    case UM_SLIDER_MOVING:
    case UM_SLIDER_RELEASED:
      onSlider(static_cast<int>(wParam), static_cast<int>(lParam), msg == UM_SLIDER_RELEASED);
      return 0;
    case audio::UM_VOLUME_CHANGED:
    case audio::UM_SYSTEM_MUTE:
    case audio::UM_DEVICE_STATE:
      refreshVolume();
      return 0;
    case audio::UM_PLAY_STOP: {
      // Records "<media id>,Stop" as the last action (just ",Stop" when no song is in use) and
      // shows the stopped state.
      PlayItem* item = songInUse();
      stopPlayback((item ? item->mediaId_ : std::string()) + ",Stop");
      return 0;
    }
    case UM_LIST_SELECTION:
    case UM_REPAINT:
      update();
      return 0;
    case UM_LIST_RELOAD:
      listModel_->queue().loadFromStore();
      return 0;
    case UM_NET_ERROR_PAGE:
      if (slots_.showNetErrorPage) slots_.showNetErrorPage();
      return 0;
    case core::UM_PLAY_ITEM:
      // Songs play here; videos belong to the video player, which is not part of this window yet.
      if (running && wParam == 1) playItem(reinterpret_cast<PlayItem*>(lParam));
      return 0;
    case core::UM_NEXT_WRAP:
    case core::UM_NEXT_NO_WRAP: {
      auto& q = listModel_->queue();
      // UM_NEXT_WRAP may go back to the top of the list, UM_NEXT_NO_WRAP may not; when neither
      // gives a song, playback stops.
      PlayItem* next = msg == core::UM_NEXT_WRAP ? q.next() : q.nextNoWrap();
      if (next) playItem(next);
      else stopPlayback(std::string());
      return 0;
    }
    case core::UM_START_UPDATER:
      startUpdater();
      return 0;
    case core::UM_NOTICE:
      // The sign-in notice belongs to the core while the engine runs; every other notice number
      // goes to the dialogs' flow notices.
      if (running && static_cast<int>(wParam) == core::kNoticeSignIn) host_->core().showLoginNotice();
      else slots_.dialogs->showFlowNotice(this, static_cast<int>(wParam));
      return 0;
    case core::UM_USAGE_NOTICE:
      if (running && wParam == 1) {
        const auto& core = host_->core();
        // The usage alert shows only when at least one of its two texts is non-empty.
        if (!core.usageAlertCount().empty() || !core.usageAlertAmount().empty())
          slots_.dialogs->showNotice(this, QString::fromStdString(core.usageAlertCount()),
                                     QString::fromStdString(core.usageAlertAmount()));
      }
      return 0;
    case core::UM_LYRICS_READY:
      if (running) {
        auto* item = reinterpret_cast<PlayItem*>(lParam);
        host_->core().onLyricsReady(item);
        // Only for an item of the list: the core dropped the pointer of a removed one.
        const auto& order = listModel_->queue().order();
        if (std::find(order.begin(), order.end(), item) != order.end()) emit lyricsArrived(item);
      }
      return 0;
    case UM_SHOW_INFORMATION: {
      // The now-playing card's title (2 song, 3 video) or artist (4); only an item still listed.
      auto* item = reinterpret_cast<PlayItem*>(lParam);
      const auto& order = listModel_->queue().order();
      if (!item || std::find(order.begin(), order.end(), item) == order.end()) return 0;
      if ((wParam == 2 || wParam == 3) && !item->mediaId_.empty()) callScript("06", item->mediaId_);
      else if (wParam == 4 && !item->artistId_.empty()) callScript("07", item->artistId_);
      return 0;
    }
    case core::UM_MEMBER_CHANGED:
      // The page shows the member too: a sign-out made anywhere (the menu, a page, a failed
      // security check) is told to it.
      if (wParam == 0) callScript("213", "");
      update();
      return 0;
    case UM_BAND_PREVIOUS:
      if (!videoTakes(player::PlayerSlots::VideoCommand::Previous)) playPrevious();
      return 0;
    case UM_BAND_PLAY_PAUSE:
      // The panel already shows what it asked for; when nothing could play it is told so.
      deskBand_.heardPlayingFromBand(wParam != 0);
      // An open video is what plays: its toggle, and it tells the panel itself.
      if (videoTakes(player::PlayerSlots::VideoCommand::PlayPause)) return 0;
      playPause();
      // After the toggle the panel is told what actually happens, since nothing may have been open
      // to play.
      if (host_)
        deskBand_.notifyPlaying(host_->player().stream() && !host_->player().ended() && !host_->player().paused());
      return 0;
    case UM_BAND_NEXT:
      if (!videoTakes(player::PlayerSlots::VideoCommand::Next)) playNext();
      return 0;
    case UM_BAND_NOTIFICATION:
      // The panel's information button: the now-playing card beside the panel's edge (nothing
      // while the same song's card is up); through the player's own announcement when it is set.
      if (PlayItem* item = songInUse()) {
        if (slots_.announce) {
          slots_.announce(item, true, this);
        } else {
          if (!bandCard_) bandCard_ = new NowPlayingAnnouncer(this);
          bandCard_->announceBesideBand(item, true, this);
        }
      }
      return 0;
    case UM_BAND_VOLUME:
      if (host_) {
        auto& g = Global::instance();
        // The panel's volume becomes the player's; 0 also mutes (both kept in the settings).
        const int volume = std::clamp<int>(int(wParam), 0, 100);
        deskBand_.heardFromBand(volume, volume < 1);
        host_->volume().setFromSlider(volume, audio::AudioVolume::Origin::DeskBand);
        g.save();
      }
      return 0;
    case UM_BAND_MUTE:
      if (host_) {
        // -1 leaves the panel's volume as it is and changes only its mute state; the mute also
        // goes into the settings.
        deskBand_.heardFromBand(-1, wParam != 0);
        host_->volume().setMute(wParam != 0, audio::AudioVolume::Origin::DeskBand);
        Global::instance().mute_ = wParam != 0;
        Global::instance().save();
      }
      return 0;
    default:
      return 0;
  }
}

void CZemyoMusicDlg::post(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
  // post queues the message for the loop, while send below runs handleMessage at once on the
  // caller's stack.
  platform::postMessage(hwnd_, msg, wParam, lParam);
}

void CZemyoMusicDlg::send(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
  handleMessage(msg, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Commands

void CZemyoMusicDlg::OnCommand(int number) {
  using namespace player::cmd;
  // Every command number is recorded in the monitor channel's ring as "<number>:0" before it runs,
  // whoever handles it.
  if (monitorChannel_.valid()) monitorChannel_.recordAction("CZemyoMusicDlg::OnCommand", std::to_string(number) + ":0");
  auto& g = Global::instance();
  // The list panel gets each number first; when it handles one, nothing below runs.
  if (listPanel_ && listPanel_->runCommand(number)) return;
  switch (number) {
    case kMainMenu:
    case kMainMenuAgain:
      // The menu button toggles: a second press while the menu is open closes it.
      if (openMenu_ && openMenu_->isVisible()) openMenu_->close();
      else showMainMenu();
      return;
    case kHome:
      // The busy cursor until the home page is there.
      if (slots_.goHome) slots_.goHome(true);
      return;
    case kDeskBand:
      // The mini panel takes over; the window hides only when the panel could be shown.
      if (host_) {
        const bool playing = host_->player().stream() && !host_->player().ended() && !host_->player().paused();
        if (deskBand_.showDeskband(playing, host_->volume().muted(), host_->volume().volume())) hide();
      }
      return;
    case UM_BAND_HIDE:
      hide();
      return;
    case kMinimise:
      showMinimized();
      return;
    // Both go to whichever compact mode was used last; setMode keeps lastCompactMode_ current.
    case kToCompact:
      setMode(lastCompactMode_);
      return;
    case kToNormal:
    case kToNormalToo:
    case kModeNormal:
      maximised_ = false;
      setMode(Normal);
      return;
    case kModeFull:
      // The size is kept before maximised_ is set, because rememberGeometry stops updating
      // normalSize_ once the window counts as maximised.
      rememberGeometry();
      maximised_ = true;
      setMode(Normal);
      return;
    case kModeSplit:
      setMode(lastCompactMode_);
      return;
    case kMiniSmall:
      setMode(mode_ == Mini ? Small : Mini);
      return;
    case kClose:
      close();
      return;
    case kLike:
      if (host_) host_->core().likeCurrentSong();
      // The column reads the song's like state back after the core has changed it.
      if (PlayItem* item = songInUse()) column_->setLiked(item->liked_, {});
      return;
    case kMute:
      if (host_) host_->volume().setMute(!host_->volume().muted(), audio::AudioVolume::Origin::Button);
      // setMute applies the mute; the setting is kept here so that it survives the run.
      if (host_) g.mute_ = host_->volume().muted();
      g.save();
      return;
    case kRepeat:
      // Repeat cycles through three values, 0, 1, 2 and back to 0. The column and the saved
      // settings read the value back after the queue has set it.
      listModel_->queue().setRepeat((g.repeat_ + 1) % 3);
      column_->setRepeat(g.repeat_);
      g.save();
      emit playModesChanged();
      return;
    case kShuffle:
    case kMenuShuffle:
      listModel_->queue().setShuffle(!g.random_);
      column_->setShuffle(g.random_);
      g.save();
      emit playModesChanged();
      return;
    case kMenuRepeatAll:
    case kMenuRepeatOne: {
      // Choosing the repeat mode that is already on turns repeat off: All while All is set gives
      // None, and One while All is set gives One.
      const int wanted = number == kMenuRepeatAll ? Global::RepeatAll : Global::RepeatSingle;
      listModel_->queue().setRepeat(g.repeat_ == wanted ? Global::RepeatNone : wanted);
      column_->setRepeat(g.repeat_);
      g.save();
      emit playModesChanged();
      return;
    }
    case kPrevious:
    case kMenuPrevious:
    case kThumbPrev:
      playPrevious();
      return;
    case kMenuPlayPause:
    case kThumbPlay:
      // The tray's and the taskbar's play/pause are the player's: an open video is what plays.
      if (videoTakes(player::PlayerSlots::VideoCommand::PlayPause)) return;
      playPause();
      return;
    case kPlayPause:
      playPause();
      return;
    case kNext:
    case kMenuNext:
    case kThumbNext:
      playNext();
      return;
    case kForward5:
      seekBy(5);
      return;
    case kBack5:
      seekBy(-5);
      return;
    case kVolumeUp:
    case kVolumeDown:
      if (host_) host_->volume().stepButton(number == kVolumeUp);
      return;
    case kShowList:
      listStack_->setCurrentWidget(listPanel_);
      return;
    case kShowLyrics:
      listStack_->setCurrentWidget(lyricsArea_);
      return;
    case kPlayChosen: {
      // Plays the row under the list's cursor; an empty row does nothing.
      const int row = listModel_->queue().cursor();
      if (PlayItem* item = listModel_->itemAt(row)) {
        if (g.random_) listModel_->queue().setShuffle(true);
        playItem(item);
      }
      return;
    }
    case kAddToAlbum:
    // Both row menus' add entries (offset 3) are handled here, so rowMenuCommand never sees offset
    // 3. Without a sign-in the login dialog opens; without a selection a short notice shows.
    case kRowMenuFirst + 3:
    case kSongMenuFirst + 3:
      if (!signedIn()) {
        if (host_) host_->core().openLoginDialog();
      } else if (listModel_->queue().selection().empty()) {
        showNotice(playqueue::kSelectSongNotice);
      } else {
        openAlbumPanel(QCursor::pos());
      }
      return;
    case kDownload:
      downloadSelected();
      return;
    case kDelete:
      listModel_->queue().removeSelected(false);
      return;
    case kOnTop:
      onTop_ = !onTop_;
      // Changing a window flag hides a visible widget, so it is shown again.
      setWindowFlag(Qt::WindowStaysOnTopHint, onTop_);
      show();
      return;
    case kOpenDownloads:
      QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(g.downloadFolder_)));
      return;
    case kCart:
      callScript("203", "");
      return;
    case kGuide:
      callScript("218", "10");
      return;
    case kHelp:
      callScript("11", "");
      return;
    case kInquiry:
      callScript("12", "");
      return;
    case kTerms:
      callScript("terms", "");
      return;
    case kSignInOut:
      if (!host_) return;
      if (signedIn()) host_->core().logout();
      else host_->core().openLoginDialog();
      return;
    case kQuit:
      quit();
      return;
    case kAddFiles: {
      // A cancelled dialog gives an empty list, and addFiles then returns at once.
      const QStringList files = QFileDialog::getOpenFileNames(
          this, QStringLiteral("파일"), QDir::homePath(), QStringLiteral("음악 파일 (*.mp3 *.flac *.ogg *.wav *.mp1 *.mp2)"));
      addFiles(files);
      return;
    }
    case kAddFolder: {
      const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("폴더"), QDir::homePath());
      if (!folder.isEmpty()) addFolder(folder);
      return;
    }
    case kSyncSave:
      // The playlist's upload and download block this thread under the wait cursor; after a
      // download the list is reloaded from the store.
      if (host_) {
        setWaitCursor(true);
        host_->core().uploadPlayList();
        setWaitCursor(false);
      }
      return;
    case kSyncLoad:
      if (host_) {
        setWaitCursor(true);
        host_->core().downloadPlayList();
        setWaitCursor(false);
        listModel_->queue().loadFromStore();
      }
      return;
    case kEqualiser:
    case kMenuEqualiser:
    case kSettings:
    case kScreenSettings:
    case kVersion:
    case kCopyright:
    case kSendLog:
    case kAlbumPicture:
    case kSoundOutput:
      openSeam(number);
      return;
    default:
      break;
  }
  // Offsets 0..7 of both menus share rowMenuCommand: kSongMenuFirst + 2 gives offset 2, the
  // artist's page.
  if (number >= kRowMenuFirst && number < kRowMenuFirst + 8) return rowMenuCommand(number - kRowMenuFirst);
  if (number >= kSongMenuFirst && number < kSongMenuFirst + 8) return rowMenuCommand(number - kSongMenuFirst);
}

void CZemyoMusicDlg::openSeam(int command) {
  // Dialogs of other parts of the player (equaliser, settings, information, the send-log
  // dialog) open through the slots; without one the command is logged and nothing opens.
  if (slots_.openDialog && slots_.openDialog(command, this)) return;
  vexil::log("CZemyoMusicDlg::OnCommand %d has no dialog in this build", command);
}

void CZemyoMusicDlg::recordAction(const std::string& operation, const std::string& detail) {
  if (monitorChannel_.valid()) monitorChannel_.recordAction(operation, detail);
}

void CZemyoMusicDlg::settingsChanged() {
  // Shortcuts, lyrics and the list's add rule are read live; the mini mode's height follows the
  // lyrics setting.
  if (mode_ == Mini) applyModeGeometry();
}

// An invalid colour for the type makes paintEvent fall back to the palette's window colour.
void CZemyoMusicDlg::showBackground(int type) {
  background_ = CScreenDlg::backgroundColour(type);
  if (column_) column_->setBackground(background_);
  update();
}

void CZemyoMusicDlg::rowMenuCommand(int offset) {
  // Each entry acts on the first selected row. Offsets 0, 1, 2 and 6 hand its media, album, artist
  // or media id to the page with a code of their own; 4 downloads, 5 removes the selection and 7
  // switches the lyrics line.
  const auto selection = listModel_->queue().selection();
  PlayItem* item = selection.empty() ? nullptr : selection.front();
  switch (offset) {
    case 0:
      if (item) callScript("06", item->mediaId_);
      return;
    case 1:
      if (item) callScript("05", item->albumId_);
      return;
    case 2:
      if (item) callScript("07", item->artistId_);
      return;
    case 4:
      downloadSelected();
      return;
    case 5:
      listModel_->queue().removeSelected(false);
      return;
    case 6:
      if (item) callScript("212", item->mediaId_);
      return;
    case 7: {
      auto& g = Global::instance();
      g.showLyrics_ = !g.showLyrics_;
      g.save();
      // The mini mode's height depends on the lyrics line, so the mini window is resized at once.
      if (mode_ == Mini) applyModeGeometry();
      return;
    }
    default:
      return;
  }
}

void CZemyoMusicDlg::showMainMenu() {
  ui::menus::MainMenuState s;
  const auto& g = Global::instance();
  s.signedIn = signedIn();
  s.onTop = onTop_;
  s.mode = mode_;
  s.maximised = maximised_;
  s.shuffle = g.random_;
  s.repeat = g.repeat_;
  for (size_t i = 0; i < s.shortcutTexts.size(); ++i) s.shortcutTexts[i] = QString::fromStdString(g.shortcuts_[i].text);
  auto* menu = ui::menus::buildMainMenu(s, this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  connect(menu, &ui::menus::PopupMenu::command, this, &CZemyoMusicDlg::OnCommand);
  openMenu_ = menu;
  auto* anchor = title_->menuButton();
  // The menu opens just below the button, with its left edge 180 pixels left of the button's right
  // edge.
  menu->popup(anchor->mapToGlobal(QPoint(anchor->width() - 180, anchor->height())));
}

void CZemyoMusicDlg::openAlbumPanel(const QPoint& globalPos) {
  if (!host_) return;
  setWaitCursor(true);
  // The member's albums are loaded, blocking, on every opening, so the panel lists the current
  // ones.
  host_->core().loadMyAlbums();
  setWaitCursor(false);
  albumPanel_->setAlbums(CppSQLite3DB::instance().myAlbumList_);
  albumPanel_->openAt(globalPos);
}

void CZemyoMusicDlg::downloadSelected() {
  if (!signedIn()) {
    if (host_) host_->core().openLoginDialog();
    return;
  }
  const auto selection = listModel_->queue().selection();
  if (selection.empty()) return showNotice(playqueue::kSelectSongNotice);
  // Each media id is taken once and rows without one are skipped: a selection of A, A, B and an
  // empty id gives "A,B". The notice shows when the 100th id is reached, and the request carries
  // those 100.
  std::string ids;
  std::set<std::string> seen;
  for (PlayItem* item : selection) {
    if (item->mediaId_.empty() || !seen.insert(item->mediaId_).second) continue;
    if (!ids.empty()) ids += ",";
    ids += item->mediaId_;
    if (seen.size() == 100) {
      showMessage("다운로드는 100곡까지 가능합니다.\n100곡까지만 다운로드가 진행됩니다.");
      break;
    }
  }
  if (ids.empty()) return showMessage("선택하신 곡 중 다운로드할 수 있는 곡이 없습니다.");
  // The download page shows in the web area, which the compact modes hide, so the window goes back
  // to normal mode first.
  if (mode_ != Normal) setMode(Normal);
  callScript("204", ids);
}

void CZemyoMusicDlg::addFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  auto& q = listModel_->queue();
  auto& db = CppSQLite3DB::instance();
  // Files are added in one transaction. A folder commits it first because addFolder runs its own,
  // and a fresh one opens after it, so the two never overlap.
  db.beginTransaction();
  for (const QString& path : paths) {
    QFileInfo info(path);
    if (info.isDir()) {
      db.commitTransaction();
      addFolder(path);
      db.beginTransaction();
    } else if (info.isFile()) {
      q.addLocalFile(path.toStdString(), true, true);
    }
  }
  db.commitTransaction();
}

void CZemyoMusicDlg::addFolder(const QString& folder) {
  QStringList filters;
  for (const char* ext : kAudioExtensions) filters << QStringLiteral("*.") + QLatin1String(ext);
  QDir dir(folder);
  // Only files of the folder itself, not its subfolders, that are readable and match the six
  // extensions, sorted by name without regard to case.
  const QStringList names = dir.entryList(filters, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
  auto& db = CppSQLite3DB::instance();
  db.beginTransaction();
  for (const QString& name : names) {
    // Past the limit the queue shows its notice once and adds nothing more.
    if (listModel_->queue().order().size() >= size_t(playqueue::kMaxSongs)) {
      showMessage(playqueue::kLimitNotice);
      break;
    }
    listModel_->queue().addLocalFile(dir.filePath(name).toStdString(), true, false);
  }
  db.commitTransaction();
}

// ---------------------------------------------------------------------------------------------
// Playback

PlayItem* CZemyoMusicDlg::songInUse() {
  // The store's item in use comes first; without one, the queue's current row is used.
  PlayItem* item = CppSQLite3DB::instance().musicItemInUse();
  return item ? item : listModel_->queue().current();
}

// False whenever the engine is not running, whatever the session holds.
bool CZemyoMusicDlg::signedIn() { return host_ && host_->running() && host_->core().session().signedIn(); }

void CZemyoMusicDlg::playItem(PlayItem* item) {
  if (!item || !host_ || !host_->running()) return;
  // playMusicItem blocks under the wait cursor. The drag flag and whole-second mark are reset so
  // the next position report sets the shown position from the engine's value.
  setWaitCursor(true);
  sliderDragging_ = false;
  lastWholeSecond_ = -1;
  host_->core().playMusicItem(item);
  setWaitCursor(false);
  refreshPlayState();
}

void CZemyoMusicDlg::playPause() {
  if (!host_ || !host_->running()) return;
  LocalPlayer& p = host_->player();
  if (p.stream() && !p.ended()) {
    PlayItem* item = songInUse();
    if (p.paused()) {
      p.Play();
      // Each toggle records "<media id>,Play" or "<media id>,Pause" as the song's last action.
      if (item) setLastAction(item->mediaId_ + ",Play");
    } else {
      p.pause();
      if (item) setLastAction(item->mediaId_ + ",Pause");
    }
    refreshPlayState();
    return;
  }
  // Nothing open: the chosen row, else the song last played, else the first.
  auto& q = listModel_->queue();
  PlayItem* item = listModel_->itemAt(q.cursor());
  if (!item) item = q.current();
  if (!item && !q.order().empty()) item = q.order().front();
  if (item) playItem(item);
}

void CZemyoMusicDlg::playNext() {
  // The queue may give no song (the end of the list with no wrap), and then nothing happens.
  if (PlayItem* item = listModel_->queue().nextCommand()) playItem(item);
}

void CZemyoMusicDlg::playPrevious() {
  if (PlayItem* item = listModel_->queue().previousCommand()) playItem(item);
}

void CZemyoMusicDlg::stopForNoSong(const std::string& lastAction) { stopPlayback(lastAction); }

void CZemyoMusicDlg::stopPlayback(const std::string& lastAction) {
  // The stopped state is shown even while the engine is not running, so the column and MPRIS
  // always reset.
  if (!lastAction.empty()) setLastAction(lastAction);
  if (host_ && host_->running()) host_->songEngine().stop();
  showStoppedState();
}

void CZemyoMusicDlg::seekBy(int seconds) {
  if (!host_ || !host_->player().stream() || totalTime_ <= 0) return;
  // The step starts from the shown position, so quick presses add up before the next report: at
  // 178 of 180 seconds, +5 gives 180, and at 3 seconds, -5 gives 0.
  const int target = std::clamp(int(shownPosition_) + seconds, 0, totalTime_);
  host_->player().seek(target);
  shownPosition_ = target;
  lastWholeSecond_ = -1;
  column_->setPosition(target, totalTime_);
  if (mpris_) mpris_->announceSeek(qint64(target) * 1'000'000);
}

void CZemyoMusicDlg::seekTo(int seconds) {
  if (!host_ || !host_->player().stream() || totalTime_ <= 0) return;
  if (PlayItem* item = songInUse()) setLastAction(item->mediaId_ + ",Seek");
  const int target = std::clamp(seconds, 0, totalTime_);
  host_->player().seek(target);
  shownPosition_ = target;
  lastWholeSecond_ = -1;
  column_->setPosition(target, totalTime_);
  if (mpris_) mpris_->announceSeek(qint64(target) * 1'000'000);
}

void CZemyoMusicDlg::seekToPercent(int percent) {
  if (!host_ || !host_->player().stream() || totalTime_ <= 0) return;
  if (PlayItem* item = songInUse()) setLastAction(item->mediaId_ + ",Seek");
  // The percentage is of the song's length in whole seconds: 25 percent of 240 seconds seeks to
  // 60.
  const int target = std::clamp(totalTime_ * percent / 100, 0, totalTime_);
  host_->player().seek(target);
  shownPosition_ = target;
  lastWholeSecond_ = -1;
  if (mpris_) mpris_->announceSeek(qint64(target) * 1'000'000);
}

void CZemyoMusicDlg::onSlider(int id, int value, bool released) {
  if (id == player::cmd::kProgressSlider) {
    // While the member holds the thumb the end of the song waits; the release seeks.
    sliderDragging_ = !released;
    if (released) seekToPercent(value);
    return;
  }
  if (id == player::cmd::kVolumeSlider && host_) {
    host_->volume().setFromSlider(value, audio::AudioVolume::Origin::Slider);
    // The volume follows the slider live but is saved only on release, not on each step of a drag.
    if (released) Global::instance().save();
  }
}

void CZemyoMusicDlg::onPosition(int position, int length) {
  // The engine reports whole seconds and the length on each report; the length is kept for the
  // seek methods.
  totalTime_ = length;
  // Between whole seconds the shown position creeps on by the report interval, so the slider
  // moves smoothly; a new second puts it back on the engine's value.
  if (position != lastWholeSecond_) {
    lastWholeSecond_ = position;
    shownPosition_ = position;
  } else {
    // With a 42-second report repeated, the shown position goes 42.15, 42.30 and so on, but never
    // past 42.99, so it cannot run into the next second early.
    shownPosition_ = std::min<double>(shownPosition_ + 0.15, position + 0.99);
  }
  if (!sliderDragging_) {
    // The time shows the reported second plus one, capped at the length: 42 of 180 shows 43.
    column_->setTimes(std::min(position + 1, length), length);
    column_->progress()->setValue(length > 0 ? shownPosition_ * 100.0 / length : 0.0);
  }
  // The playing row's bars ride on the reports: their paint joins the progress's in one pass.
  if (listPanel_) listPanel_->view()->stepBars();
  if (mpris_) mpris_->setPosition(qint64(shownPosition_ * 1'000'000));
  emit positionReported(position, length);
  if (sliderDragging_) return;
  auto& q = listModel_->queue();
  // The queue decides from the report whether the song has ended; songEnded then gives the next
  // song to play, or null.
  if (q.reportPosition(position, length)) {
    if (PlayItem* next = q.songEnded()) playItem(next);
  }
}

void CZemyoMusicDlg::refreshPlayState() {
  // Playing means an open stream that has neither ended nor paused. The queue's stream-active flag
  // and the list's playing row ignore the pause.
  const bool playing = host_ && host_->player().stream() && !host_->player().ended() && !host_->player().paused();
  column_->setPlaying(playing);
  listModel_->queue().setStreamActive(host_ && host_->player().stream() && !host_->player().ended());
  listModel_->setPlaying(songInUse(), host_ && host_->player().stream() && !host_->player().ended());
  listPanel_->view()->setAnimating(playing);
  deskBand_.notifyPlaying(playing);
  updateMpris();
}

void CZemyoMusicDlg::refreshVolume() {
  if (!host_) return;
  column_->setVolume(host_->volume().volume(), host_->volume().muted());
  deskBand_.notifyVolume(host_->volume().volume(), host_->volume().muted());
  updateMpris();
}

void CZemyoMusicDlg::updateMpris() {
  if (!mpris_) return;
  player::MprisState s;
  const bool open = host_ && host_->player().stream() && !host_->player().ended();
  s.status = !open ? QStringLiteral("Stopped") : host_->player().paused() ? QStringLiteral("Paused") : QStringLiteral("Playing");
  auto videoState = player::PlayerSlots::VideoState::Ended;
  // Songs set the status unless a video is in use; then the video's state decides it, and an
  // opening video counts as playing.
  PlayItem* video = slots_.videoInUse ? slots_.videoInUse(videoState) : nullptr;
  if (video) {
    // A video still opening is on its way to playing (as a song that is still buffering); one
    // that reached its end has stopped.
    using State = player::PlayerSlots::VideoState;
    s.status = videoState == State::Paused  ? QStringLiteral("Paused")
               : videoState == State::Ended ? QStringLiteral("Stopped")
                                            : QStringLiteral("Playing");
  }
  if (PlayItem* item = video ? video : open ? songInUse() : nullptr) {
    // Songs and videos are numbered in lists of their own: the path tells them apart.
    s.trackId = (video ? QStringLiteral("/org/zemyo/video/") : QStringLiteral("/org/zemyo/track/")) +
                QString::number(item->dbId_);
    s.title = QString::fromStdString(item->title_);
    s.artist = QString::fromStdString(item->artist_);
    s.album = QString::fromStdString(item->albumName_);
    s.artUrl = QString::fromStdString(item->albumURI_);
    // A video's length comes from the player in milliseconds when known, else from the item's
    // seconds. A song takes the larger of the item's length and the engine's: 0 and 215 give 215
    // seconds.
    s.lengthUs = video && videoDurationMs_ > 0 ? qint64(videoDurationMs_) * 1000
                 : video                       ? qint64(item->totalTime_) * 1'000'000
                                               : qint64(std::max(item->totalTime_, totalTime_)) * 1'000'000;
  }
  s.positionUs = video ? qint64(videoPositionMs_) * 1000 : qint64(shownPosition_ * 1'000'000);
  // Muted reports 0 whatever the level; without an engine, 0.5.
  s.volume = host_ ? (host_->volume().muted() ? 0.0 : host_->volume().volume() / 100.0) : 0.5;
  const bool any = !listModel_->queue().order().empty();
  // Going next, going previous and playing are offered whenever the list has rows or a video is
  // open; seeking is offered only for an open song.
  s.canGoNext = s.canGoPrevious = s.canPlay = any || video;
  s.canSeek = open && !video;
  mpris_->setState(s);
}

// ---------------------------------------------------------------------------------------------
// core::WindowSide

void CZemyoMusicDlg::showNotice(const std::string& text) {
  // A kind per text: pressing the same button again while its notice shows adds no second box.
  constexpr int kFirstPlayListKind = 2;
  const char* const shortNotices[] = {playqueue::kNoNextSongNotice,  playqueue::kNoPreviousSongNotice,
                                      playqueue::kNoNextVideoNotice, playqueue::kNoPreviousVideoNotice,
                                      playqueue::kSelectSongNotice,  playqueue::kSelectVideoNotice};
  // Notice i gets kind 2 + i, so kSelectSongNotice (index 4) is kind 6. Any other text goes
  // through the modal message box.
  for (int i = 0; i < int(std::size(shortNotices)); ++i) {
    if (text == shortNotices[i]) {
      ::showNotice(kFirstPlayListKind + i, QString::fromStdString(text));
      return;
    }
  }
  showMessage(text);
}

void CZemyoMusicDlg::showMessage(const std::string& text) { slots_.dialogs->showMessage(this, text); }

bool CZemyoMusicDlg::showMessageWithRetry(const std::string& text, const std::string& retryButton) {
  return slots_.dialogs->showMessageWithButton(this, text, retryButton);
}

bool CZemyoMusicDlg::confirm(const std::string& text, const std::string& okButton, const std::string& cancelButton) {
  return slots_.dialogs->confirm(this, text, okButton, cancelButton);
}

void CZemyoMusicDlg::callScript(const std::string& code, const std::string& data) {
  // Without a web view, the page's code and data are only logged.
  if (slots_.callScript) slots_.callScript(code, data);
  else vexil::log("CZemyoMusicDlg::callScript %s %s: no web view in this build", code.c_str(), data.c_str());
}

void CZemyoMusicDlg::setWaitCursor(bool on) {
  // A blocking request runs on this thread: the cursor says so, and pending paint events are
  // handled now so the window does not look frozen while it waits.
  waitCursorDepth_ += on ? 1 : -1;
  if (on && waitCursorDepth_ == 1) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  } else if (!on && waitCursorDepth_ == 0) {
    QApplication::restoreOverrideCursor();
  }
  waitCursorDepth_ = std::max(0, waitCursorDepth_);
}

void CZemyoMusicDlg::showLoginDialog() {
  slots_.dialogs->showLoginDialog(this, [this](const std::string& id, const std::string& pw, bool keep) {
    // Sign-in fails (false) while the engine is not running.
    return host_ && host_->running() && host_->core().loginTyped(id, pw, keep);
  });
}

void CZemyoMusicDlg::closeLoginDialog() { slots_.dialogs->closeLoginDialog(); }
void CZemyoMusicDlg::focusLoginField(LoginField field) { slots_.dialogs->focusLoginField(field); }

core::DialogEnd CZemyoMusicDlg::showLoginNotice(bool& dontShowToday) {
  return slots_.dialogs->showLoginNotice(this, dontShowToday);
}

void CZemyoMusicDlg::setLikeHint(const std::string& text) {
  PlayItem* item = songInUse();
  column_->setLiked(item && item->liked_, QString::fromStdString(text));
}

void CZemyoMusicDlg::showStoppedState() {
  // Clears everything the position reports built up, so the next song starts from zero.
  totalTime_ = 0;
  shownPosition_ = 0;
  lastWholeSecond_ = -1;
  column_->setTimes(0, 0);
  column_->progress()->setValue(0);
  column_->setBuffered(0);
  refreshPlayState();
  emit playbackStopped();
}

void CZemyoMusicDlg::showSongStarted(PlayItem* item) {
  if (!item) return;
  QImage picture;
  // The album picture is used only when its pixel buffer holds exactly width × height pixels, and
  // it is copied so the column does not share the item's buffer.
  if (item->hasImage() && !item->albumImage_.empty() && item->albumImage_.byteCount() == item->albumImage_.pixels.size())
    picture = QImage(item->albumImage_.pixels.data(), item->albumImage_.width, item->albumImage_.height,
                     QImage::Format_ARGB32)
                  .copy();
  const std::uint32_t c = item->albumColor_;
  // The colour's low byte is red, the next green and the third blue: 0x00336699 gives red 0x99,
  // green 0x66 and blue 0x33.
  column_->setSong(QString::fromStdString(item->title_), QString::fromStdString(item->artist_), picture,
                   QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
  column_->setLiked(item->liked_, {});
  totalTime_ = item->totalTime_;
  column_->setTimes(0, totalTime_);
  listStack_->setCurrentWidget(listStack_->currentWidget());
  // The song is selected in the list.
  listModel_->queue().selectItem(item);
  refreshPlayState();
  // The tray's tooltip becomes "artist - title".
  if (tray_) tray_->setToolTip(QString::fromStdString(item->artist_ + " - " + item->title_));
  emit songStarted(item);
}

void CZemyoMusicDlg::showSongNotification(PlayItem* item) {
  // Nothing shows while song alarms are off. The seam's announcer takes every case when it is set;
  // otherwise a five-second tray balloon shows only while the window is inactive.
  if (!item || !Global::instance().showAlarm_) return;
  if (slots_.announce) return slots_.announce(item, false, this);
  if (isActiveWindow()) return;
  if (tray_ && tray_->isVisible())
    tray_->showMessage(QString::fromStdString(item->title_), QString::fromStdString(item->artist_), ui::skin::appIcon(),
                       5000);
}

void CZemyoMusicDlg::showPreviewNotice() { slots_.dialogs->showPreviewNotice(this); }

void CZemyoMusicDlg::notifyDeskBand(bool playing) {
  column_->setPlaying(playing);
  deskBand_.notifyPlaying(playing);
  updateMpris();
}

void CZemyoMusicDlg::stopVideo() {
  if (slots_.stopVideo) slots_.stopVideo();
}

// ---------------------------------------------------------------------------------------------
// Input

bool CZemyoMusicDlg::typingInEdit() const {
  QWidget* f = QApplication::focusWidget();
  // Line edits and both text-edit kinds count; their keys stay theirs.
  return f && (qobject_cast<QLineEdit*>(f) || f->inherits("QTextEdit") || f->inherits("QPlainTextEdit"));
}

bool CZemyoMusicDlg::handleShortcut(QKeyEvent* e) {
  // Escape first closes an open menu, then a web popup; only then do the page, text edits and the
  // shortcut table come in.
  if (e->key() == Qt::Key_Escape && openMenu_ && openMenu_->isVisible()) {
    openMenu_->close();
    return true;
  }
  if (e->key() == Qt::Key_Escape && closeWebPopup()) return true;
  // The web page keeps its own keys: Ctrl+A selects the page's text and Delete edits its fields,
  // never the play list. Its hot keys come through keyInPage. (Asked of the web area: the page's
  // own widget is one of the browser engine's hidden classes, see windowOf.)
  QWidget* f = QApplication::focusWidget();
  if (f && webArea_ && webArea_->isAncestorOf(f)) return false;
  if (typingInEdit()) return false;
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  const bool alt = e->modifiers() & Qt::AltModifier;
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  // Ctrl+A and Delete act on the list only while the list area is visible, so not in the mini
  // mode.
  if (ctrl && !alt && !shift && e->key() == Qt::Key_A && listArea_->isVisible()) {
    listPanel_->runCommand(player::cmd::kSelectAll);
    return true;
  }
  if (e->key() == Qt::Key_Delete && !ctrl && !alt && listArea_->isVisible()) {
    listModel_->queue().removeSelected(false);
    return true;
  }
  return runShortcut(player::matchShortcut(Global::instance().shortcuts_, player::virtualKeyOf(*e), ctrl, alt, shift));
}

bool CZemyoMusicDlg::runShortcut(int match) {
  // A key that matches no shortcut gives false, and eventFilter lets it go on to its target.
  switch (match) {
    case Global::PlayPause: playPause(); return true;
    case Global::Next: playNext(); return true;
    case Global::Prev: playPrevious(); return true;
    case Global::Prev5: seekBy(-5); return true;
    case Global::Next5: seekBy(5); return true;
    case Global::VolumeUp:
    case Global::VolumeDown:
      if (host_) host_->volume().stepButton(match == Global::VolumeUp);
      return true;
    default: return false;
  }
}

bool CZemyoMusicDlg::eventFilter(QObject* watched, QEvent* event) {
  // Only keys aimed at this window (not at its dialogs or menus).
  if (event->type() == QEvent::KeyPress && windowOf(watched) == this &&
      handleShortcut(static_cast<QKeyEvent*>(event)))
    return true;
  return QWidget::eventFilter(watched, event);
}

void CZemyoMusicDlg::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }

void CZemyoMusicDlg::wheelEvent(QWheelEvent* event) {
  // Over the lists and the web view the wheel scrolls them (they take it first); anywhere else
  // on the window it changes the volume.
  if (host_ && event->angleDelta().y() != 0) host_->volume().wheel(event->angleDelta().y());
  event->accept();
}

void CZemyoMusicDlg::mousePressEvent(QMouseEvent* event) {
  // The frameless window's edges resize it (not in the fixed-size mini mode).
  if (event->button() == Qt::LeftButton && mode_ != Mini && !maximised_) {
    const QPoint p = event->position().toPoint();
    Qt::Edges edges;
    if (p.x() < kResizeMargin) edges |= Qt::LeftEdge;
    if (p.x() > width() - kResizeMargin) edges |= Qt::RightEdge;
    if (p.y() > height() - kResizeMargin) edges |= Qt::BottomEdge;
    if (p.y() < kResizeMargin) edges |= Qt::TopEdge;
    // The small mode's width is fixed, so its side edges resize nothing.
    if (mode_ == Small) edges &= ~(Qt::LeftEdge | Qt::RightEdge);
    if (edges && windowHandle() && windowHandle()->startSystemResize(edges)) return;
  }
  QWidget::mousePressEvent(event);
}

void CZemyoMusicDlg::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  const bool left = p.x() < kResizeMargin, right = p.x() > width() - kResizeMargin;
  const bool top = p.y() < kResizeMargin, bottom = p.y() > height() - kResizeMargin;
  // Corners in the small mode show the vertical cursor, since only the height can change there;
  // its side edges show none.
  if (mode_ == Mini || maximised_) unsetCursor();
  else if ((left && top) || (right && bottom)) setCursor(mode_ == Small ? Qt::SizeVerCursor : Qt::SizeFDiagCursor);
  else if ((right && top) || (left && bottom)) setCursor(mode_ == Small ? Qt::SizeVerCursor : Qt::SizeBDiagCursor);
  else if (left || right) mode_ == Small ? unsetCursor() : setCursor(Qt::SizeHorCursor);
  else if (top || bottom) setCursor(Qt::SizeVerCursor);
  else unsetCursor();
  QWidget::mouseMoveEvent(event);
}

void CZemyoMusicDlg::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.fillRect(rect(), background_.isValid() ? background_ : ui::skin::palette().window);
  g.setPen(ui::skin::palette().frame);
  // A one-pixel frame inside the root layout's margins.
  g.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CZemyoMusicDlg::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Minimising and restoring change what should animate and what MPRIS shows, so the play state is
  // refreshed.
  if (event->type() == QEvent::WindowStateChange) refreshPlayState();
}

void CZemyoMusicDlg::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Hidden, nothing animates: the playing bars stop their timer.
  if (listPanel_) listPanel_->view()->setAnimating(false);
}

void CZemyoMusicDlg::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (host_) refreshPlayState();
}

// ---------------------------------------------------------------------------------------------
// Activation, files, closing

void CZemyoMusicDlg::activate() {
  // The window replaces the desk band panel; a minimised window is restored rather than only
  // shown.
  deskBand_.hideDeskband();
  if (isMinimized()) showNormal();
  else show();
  raise();
  activateWindow();
}

void CZemyoMusicDlg::onCopyData(const platform::CopyData& cds) {
  // The sender's buffer holds at most 256 bytes including the NUL: never read past either.
  if (!cds.lpData || cds.cbData == 0) return;
  const char* bytes = static_cast<const char*>(cds.lpData);
  size_t n = ::strnlen(bytes, std::min<size_t>(cds.cbData, kForwardBufferSize));
  // The bytes are read as CP949 text, turned into UTF-8 and stripped of surrounding quotes.
  std::string text = trimQuotes(platform::cp949ToUtf8(std::string(bytes, n)));
  vexil::log("CZemyoMusicDlg::OnCopyData %s", text.c_str());
  // The start-up words autorun, noupdate and admin are ignored silently; any other text that is
  // not a readable file gets the missing-file message.
  if (isReadableFile(text)) openFile(text);
  else if (!text.empty() && text != "autorun" && text != "noupdate" && text != "admin")
    showMessage(core::texts::kFileMissing);
}

void CZemyoMusicDlg::openFile(const std::string& path) {
  vexil::log("CZemyoMusicDlg::OpenFile %s", path.c_str());
  // The file is added through the song queue; a null item means it could not be added.
  PlayItem* item = songQueue_ ? songQueue_->addLocalFile(path) : nullptr;
  if (!item) {
    showMessage(playqueue::kInvalidMusicFileNotice);
    return;
  }
  listModel_->queue().selectItem(item);
  // Play is posted, so it runs from the message loop after this call returns, and handleMessage
  // plays it only while the engine runs.
  post(core::UM_PLAY_ITEM, 1, reinterpret_cast<std::intptr_t>(item));
}

void CZemyoMusicDlg::startUpdater() {
  // The updater replaces the program's files and may start the player again at once: it runs only
  // after this player has ended, or a new start would find this one still there and end itself.
  const std::string updater = platform::siblingProgram(startup_.paths.programDir, "zemyomusicupgrade");
  // The updater must exist and be executable; otherwise the message built from errno is logged and
  // shown, and the player stays.
  if (::access(updater.c_str(), X_OK) != 0) {
    const std::string message = update::texts::updaterStartFailed(errno);
    vexil::log("%s", message.c_str());
    showMessage(message);
    return;
  }
  vexil::log("CZemyoMusicDlg::startUpdater the updater takes over, the player ends");
  emit updaterWanted(QString::fromStdString(updater));
  quit();
}

void CZemyoMusicDlg::quit() {
  // quitting_ makes closeEvent skip its hide-to-tray path.
  quitting_ = true;
  close();
  // A hidden window gets no close event: end here too.
  if (!isVisible()) {
    monitorChannel_.setNormalExit(true);
    QApplication::quit();
  }
}

void CZemyoMusicDlg::closeEvent(QCloseEvent* event) {
  rememberGeometry();
  auto& g = Global::instance();
  const QPoint corner = pos();
  g.lastMode_ = mode_;
  // The normal mode stores its unmaximised size; the small mode stores its width and kept height;
  // the mini mode stores its current size.
  g.lastPosition_ = {corner.x(), corner.y(), mode_ == Normal ? normalSize_.width() : width(),
                     mode_ == Normal ? normalSize_.height() : mode_ == Small ? smallHeight_ : height()};
  // To the tray only where there is one: a hidden player without a tray icon could never be
  // reached again (and a desktop without a tray may have no task list either), so it ends.
  if (g.exitToTray_ && !quitting_ && tray_ && tray_->isVisible()) {
    hide();
    event->ignore();
    return;
  }
  monitorChannel_.setNormalExit(true);
  event->accept();
  QApplication::quit();
}

void CZemyoMusicDlg::shutdown() {
  // Runs once whether it comes from the destructor or elsewhere. The event filter goes first so
  // keys stop reaching a window being taken apart.
  if (shutDown_) return;
  shutDown_ = true;
  qApp->removeEventFilter(this);
  releaseWebView();
  mpris_.reset();
  // The engine stops first (audio, video, network); the tray and the window's own parts go once
  // the network is down; the host closes the store and saves the settings; the channels last.
  auto teardown = [this] {
    if (tray_) {
      tray_->hide();
      delete tray_;
      tray_ = nullptr;
    }
    deskBand_.hideDeskband();
    endpoint_.reset();
    // Plug-ins go before the library shuts its outputs down.
    if (flacPlugin_) soundlib::SoundLibrary::instance().pluginFree(flacPlugin_);
    flacPlugin_ = 0;
  };
  // With an engine, teardown runs inside its stop. Without one it runs here, and the store and
  // settings are closed and saved here, which the host does otherwise.
  if (host_) {
    host_->stop(teardown);
  } else {
    teardown();
    CppSQLite3DB::instance().close();
    Global::instance().save();
  }
  // Cleared after the engine has stopped, so no more reports go to this window's handle; the
  // library is freed after teardown has unloaded its plug-in.
  audio::setMainWindow(0);
  soundlib::SoundLibrary::instance().free();
  panelChannel_.close();
  monitorChannel_.close();
}
