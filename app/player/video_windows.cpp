/*
 * Manages the video player's windows, the member's video list, the related artist videos and the
 * picture fetching behind them. The picture view sits either docked in the main window's video
 * area or in a separate pop-up, and detach and attach move it and the side panel between the two.
 * playVideo asks the service for stream information, checks rights and age, and starts an open
 * whose outcome arrives as UM_VIDEO_OPENED through handleMessage. handleMessage also handles
 * position, progress, load errors and related-list updates. Related videos and thumbnails are
 * fetched on worker threads and returned to the GUI thread by queued calls, and attachVideoWindows
 * wires one lazily made instance into the player's seams.
 */
#include "app/player/video_windows.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>
#include <utility>

#include "app/core/engine_host.h"
#include "app/core/local_player_engine.h"
#include "app/core/texts.h"
#include "app/core/window_messages.h"
#include "app/core/zemyo_music_core.h"
#include "app/player/command_ids.h"
#include "app/player/zemyo_music_dlg.h"
#include "audio/engine/audio_volume.h"
#include "audio/soundlib/sound_library.h"
#include "media/videoplayer/dshow_player.h"
#include "net/api/album_picture.h"
#include "net/api_call.h"
#include "net/http_client.h"
#include "settings/global.h"
#include "store/cppsqlite3_db.h"
#include "store/play_item.h"
#include "ui/menus/player_menus.h"
#include "ui/skin/palette.h"
#include "ui/video/video_window.h"
#include "ui/widgets/skin_button.h"
#include "ui/widgets/skin_edit.h"
#include "vexil/log.h"
#include "vexil/thread_name.h"

namespace player {
namespace {

const char* const kVideoLoadError = "비디오 탐색 중 에러가 발생하였습니다.\n다시 재생해주시기 바랍니다.";
// The empty list says what is missing and what to do about it.
const char* const kNoVideos = "재생목록에 추가된 영상이 없습니다.\n감상하실 영상을 선택해 주세요.";
const char* const kNoSearchResult = "검색 결과가 없습니다.";
const char* const kNoRelated = "관련 영상이 없습니다.";
constexpr int kSidePanelWidth = 240;
// Both lists use the play item's own video thumbnail size.
constexpr int kThumbWidth = PlayItem::kVideoThumbWidth, kThumbHeight = PlayItem::kVideoThumbHeight;

// The service's duration text: digits only, capped at a day.
int durationSeconds(const std::string& text) {
  // strtol stops at the first non-digit and gives 0 for text without leading digits. "245" gives
  // 245, "-5" clamps to 0 and "90000" clamps to 86400.
  const long seconds = std::strtol(text.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp(seconds, 0L, 86400L));
}

QString rowText(const PlayItem& item) {
  const int seconds = item.totalTime_;
  return QString::fromStdString(item.title_) + "\n" + QString::fromStdString(item.artist_) + "  " +
         ui::video::clockText(seconds);
}

}  // namespace

// Registers a message window for the player's notifications and points the shared player at it.
// When an engine host exists, the player also gets a report sink and a member number source.
VideoWindows::VideoWindows(CZemyoMusicDlg& window, platform::MessageLoop& loop, ui::video::ZemyoMusicVideoWnd* dock)
    : window_(window), loop_(loop), dock_(dock) {
  hwnd_ = platform::registerWindow(this, &loop_);
  media::DShowPlayer& player = media::DShowPlayer::instance();
  player.setSoundLibrary(&soundlib::SoundLibrary::instance());
  player.setMainWindow(hwnd_);
  if (core::EngineHost* host = window_.host()) {
    reports_ = std::make_unique<core::NotifierReportSink>(host->notifier());
    player.setReportSink(reports_.get());
    // The number is read on each call, so it is empty whenever the host is not running.
    player.setMemberNumber([host] { return host->running() ? host->core().session().values().uno : std::string(); });
  }
  buildWindow();
}

VideoWindows::~VideoWindows() {
  // The picture worker ends after the fetch under way (each has its time limit).
  thumbWorker_.request_stop();
  if (thumbWorker_.joinable()) thumbWorker_.join();
  // The main window may be gone already (the program's seams outlive it): only the player and
  // this object's own windows are touched here.
  media::DShowPlayer& player = media::DShowPlayer::instance();
  // The player is closed first, then every hook this object set on it is cleared.
  player.close();
  current_ = nullptr;
  player.setVideoSink(nullptr);
  player.setReportSink(nullptr);
  player.setMemberNumber(nullptr);
  player.setMainWindow(0);
  platform::unregisterWindow(hwnd_);
  // popup_ was made without a parent, so nothing else deletes it.
  delete popup_;
}

QWidget* VideoWindows::buildSidePanel() {
  // The list beside the picture: the member's videos and the related videos of the artist.
  auto* side = new QWidget(popup_);
  side->setObjectName("videoSidePanel");
  QPalette pal = side->palette();
  pal.setColor(QPalette::Window, ui::skin::palette().panel);
  pal.setColor(QPalette::Base, ui::skin::palette().panel);
  pal.setColor(QPalette::Text, ui::skin::palette().text);
  pal.setColor(QPalette::WindowText, ui::skin::palette().text);
  side->setPalette(pal);
  side->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(side);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* listTitle = new QLabel(QStringLiteral("영상 목록"), side);
  // The window's style sheet reaches the panel while it is docked: its colours are set the same way.
  listTitle->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(ui::skin::palette().text.name()));
  // A long list is narrowed down by title or artist as the member types.
  search_ = new ui::SkinEdit(side);
  search_->setPlaceholderText(QStringLiteral("검색어를 입력하세요"));
  search_->setAccessibleName(QStringLiteral("영상 목록 검색"));
  connect(search_, &QLineEdit::textChanged, this, [this] {
    // A Hangul syllable still being composed is not searched for yet.
    if (!search_->composing()) refreshList();
  });
  list_ = new QListWidget(side);
  // The list shares the panel's palette so its base and text colours match.
  list_->setPalette(pal);
  auto* relatedRow = new QHBoxLayout;
  auto* relatedButton = new ui::SkinButton(QStringLiteral("관련영상"), ui::SkinButton::Look::Link, side);
  relatedButton->setObjectName("relatedButton");
  relatedCount_ = new QLabel(side);
  relatedRow->addWidget(relatedButton);
  relatedRow->addWidget(relatedCount_);
  relatedRow->addStretch();
  related_ = new QListWidget(side);
  related_->setPalette(pal);
  layout->addWidget(listTitle);
  layout->addWidget(search_);
  // The stretch factors give the member's list 3 parts of the spare height and the related list 2.
  layout->addWidget(list_, 3);
  layout->addLayout(relatedRow);
  layout->addWidget(related_, 2);
  // Related videos follow the current video's artist, or the selected row's artist when nothing is
  // current. With neither, the click does nothing.
  connect(relatedButton, &QAbstractButton::clicked, this, [this] {
    const PlayItem* base = current_;
    if (!base && list_->currentItem()) base = static_cast<PlayItem*>(list_->currentItem()->data(Qt::UserRole).value<void*>());
    if (base) showRelated(base->artistId_);
  });
  return side;
}

// Builds the pop-up, the view and the side panel, puts view and panel in the dock when one was
// given, and connects every control signal.
void VideoWindows::buildWindow() {
  popup_ = new ui::video::VideoPopupWnd(nullptr);
  // The width is 780 for the picture plus the side panel's width.
  popup_->resize(780 + kSidePanelWidth, 498);
  // The pop-up offers attaching only when there is a dock to return to.
  popup_->setAttachable(dock_ != nullptr);
  view_ = new ui::video::ZemyoMusicVideoView(popup_);
  side_ = buildSidePanel();
  // At home in the main window's video area when there is one.
  docked_ = dock_ != nullptr;
  if (docked_) {
    dock_->takeView(view_);
    dock_->setSidePanel(side_, kSidePanelWidth);
  } else {
    popup_->takeView(view_);
    popup_->setSidePanel(side_, kSidePanelWidth);
  }
  connect(view_, &ui::video::ZemyoMusicVideoView::detachClicked, this, &VideoWindows::detach);
  connect(popup_, &ui::video::VideoPopupWnd::attachClicked, this, &VideoWindows::attach);
  // Back from full screen the view is placed again in whichever window holds it.
  connect(view_, &ui::video::ZemyoMusicVideoView::fullScreenChanged, this, [this](bool on) {
    if (on) {
      stepAsideForFullScreen();
      return;
    }
    if (docked_ && dock_)
      dock_->relayout();
    else if (popup_)
      popup_->relayout();
    comeBackAfterFullScreen();
  });
  // The compact modes have no video area: a docked video that is playing goes on in the
  // detached window.
  connect(&window_, &CZemyoMusicDlg::modeChanged, this, [this](int mode) {
    if (mode != CZemyoMusicDlg::Normal && docked_ && window_.videoAreaShown() && media::DShowPlayer::instance().opened())
      detach();
  });

  // The row's menu: the song, album and artist pages of the video, and removing it.
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QListWidgetItem* row = list_->itemAt(at);
    // A row's UserRole holds its PlayItem pointer. The placeholder row has none, so it gets no
    // menu.
    auto* item = row ? static_cast<PlayItem*>(row->data(Qt::UserRole).value<void*>()) : nullptr;
    if (!item) return;
    list_->setCurrentItem(row);
    auto* menu = ui::menus::buildVideoMenu(!item->mediaId_.empty(), list_);
    // The menu deletes itself once closed, so each request builds a fresh one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // rowCommand checks the item against the database again, since it may be removed while the
    // menu is open.
    connect(menu, &ui::menus::PopupMenu::command, this, [this, item](int number) { rowCommand(item, number); });
    menu->popup(list_->viewport()->mapToGlobal(at));
  });
  connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* row) {
    auto* item = static_cast<PlayItem*>(row->data(Qt::UserRole).value<void*>());
    if (item) playVideo(item);
  });
  connect(related_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* row) {
    // Related rows hold an index into relatedVideos_. The add itself is done later, when
    // handleMessage receives UM_RELATED_ADD.
    platform::postMessage(hwnd_, UM_RELATED_ADD, 0, row->data(Qt::UserRole).toInt());
  });

  auto* controller = view_->controller();
  // The bar starts from the shared volume, mute and play modes. Later mode changes arrive through
  // playModesChanged.
  controller->setVolume(audio::AudioVolume::instance().volume());
  controller->setMuted(audio::AudioVolume::instance().muted());
  controller->setRepeatMode(Global::instance().repeat_);
  controller->setShuffle(Global::instance().random_);
  connect(&window_, &CZemyoMusicDlg::playModesChanged, this, [this] {
    view_->controller()->setRepeatMode(Global::instance().repeat_);
    view_->controller()->setShuffle(Global::instance().random_);
  });
  connect(controller, &ui::video::ZemyoMusicVideoController::command, this, [this](int id) {
    using C = ui::video::ZemyoMusicVideoController;
    auto& volume = audio::AudioVolume::instance();
    auto& g = Global::instance();
    switch (id) {
      case C::PlayPause: playPauseToggle(); break;
      case C::Previous: next(false, true); break;
      case C::Next: next(true, true); break;
      case C::Mute:
        // Toggles the shared mute, mirrors it to the bar and the player, and saves it in the
        // settings.
        volume.setMute(!volume.muted(), audio::AudioVolume::Origin::Button);
        view_->controller()->setMuted(volume.muted());
        media::DShowPlayer::instance().setVolume(volume.volume(), volume.muted());
        g.save();
        break;
      // Repeat (none -> all -> single -> none) and shuffle are the song player's too: its command
      // changes them for both, and the bars follow (playModesChanged).
      case C::Repeat:
        window_.OnCommand(player::cmd::kRepeat);
        break;
      case C::Shuffle:
        window_.OnCommand(player::cmd::kShuffle);
        break;
      default: break;
    }
  });
  connect(controller, &ui::video::ZemyoMusicVideoController::volumeChanged, this, [this](int percent) {
    auto& volume = audio::AudioVolume::instance();
    // A slider at 0 mutes without storing 0 as the volume, so unmuting brings back the last level.
    // Any higher value sets the volume and lifts the mute.
    if (percent <= 0) {
      volume.setMute(true, audio::AudioVolume::Origin::Slider);
    } else {
      volume.setVolume(percent, audio::AudioVolume::Origin::Slider);
      if (volume.muted()) volume.setMute(false, audio::AudioVolume::Origin::Slider);
    }
    view_->controller()->setMuted(volume.muted());
    media::DShowPlayer::instance().setVolume(volume.volume(), volume.muted());
  });
  connect(controller, &ui::video::ZemyoMusicVideoController::seekRequested, this, [this](double percent) {
    media::DShowPlayer& player = media::DShowPlayer::instance();
    if (!player.opened()) return;
    // The percentage of the duration in milliseconds is turned into seconds: 25 % of 200000 ms
    // gives 50 s.
    const double seconds = percent * player.duration() / 100.0 / 1000.0;
    // After a seek, the end is handled anew when it is reached again.
    endHandled_ = false;
    lastAction(",Seek");
    player.seek(seconds);
    view_->controller()->setTimes(static_cast<int>(seconds * 1000), player.duration());
    window_.videoProgress(static_cast<int>(seconds * 1000), player.duration());
    view_->controller()->setPlaying(true);
  });
  connect(view_, &ui::video::ZemyoMusicVideoView::closeClicked, this, [this] { closeByMember(); });
  connect(popup_, &ui::video::VideoPopupWnd::closeClicked, this, [this] {
    vexil::log("VideoPopupWnd::OnCommand %d %d", 10004, 0);
    closeByMember();
  });
  // Clicking the picture toggles play and pause like the bar's button.
  connect(view_->picture(), &ui::video::VideoView::clicked, this, [this] { playPauseToggle(); });
  media::DShowPlayer::instance().setVideoSink(view_->picture());
  // The list is filled once all widgets exist, and the related count starts empty.
  refreshList();
  refreshRelatedCount();
}

// Returns the stored item for a known media id; otherwise stores a new item built from the service
// row. The database takes ownership of the new item.
PlayItem* VideoWindows::addRow(const net::api::VideoRow& row) {
  CppSQLite3DB& db = CppSQLite3DB::instance();
  if (PlayItem* known = db.findVideoItemByMediaId(row.mvId)) {
    // A row stored without its picture's address (older versions kept none) learns it now.
    if (known->albumURI_.empty() && !row.imagePath.empty()) {
      known->albumURI_ = row.imagePath;
      db.updateVideoItemURIInDB(known);
    }
    return known;
  }
  auto item = std::make_unique<PlayItem>();
  item->status_ = PlayItem::kStatusNormal;
  item->mediaId_ = row.mvId;
  // A row without a video name takes its song as the title.
  item->title_ = row.mvName.empty() ? row.song : row.mvName;
  item->albumId_ = row.albumId;
  item->albumName_ = row.album;
  item->artistId_ = row.artistId;
  item->artist_ = row.artist;
  item->songId_ = row.songId;
  item->song_ = row.song;
  // Only an exact "Y" marks the item as adult-only.
  item->adultYN_ = row.adltYN == "Y" ? PlayItem::kAdultOnly : 0;
  item->totalTime_ = durationSeconds(row.duration);
  item->albumURI_ = row.imagePath;
  return db.addVideoItem(std::move(item));
}

void VideoWindows::addFromWeb(const std::string& ids, bool play) {
  window_.setWaitCursor(true);
  // The request blocks, and the wait cursor covers it.
  const auto r = net::api::requestVideoList(ids);
  window_.setWaitCursor(false);
  if (!r.success()) {
    // E00005 is the one code shown to the member; other failures go only to the log.
    if (r.code == "E00005") window_.showMessage("권리사의 요청으로 듣기가 불가능합니다.");
    else vexil::log("VideoWindows::addFromWeb code=[%s] status=%d", r.code.c_str(), r.status);
    return;
  }
  PlayItem* first = nullptr;
  // Known ids are reused, not duplicated. The first row of the answer, whether stored or new, is
  // the one played.
  for (const auto& row : r.rows) {
    PlayItem* item = addRow(row);
    if (!first) first = item;
  }
  CppSQLite3DB::instance().updateVideoItemOrderInDB();
  refreshList();
  showVideo();
  if (play && first) playVideo(first);
}

// Rebuilds the list from the database's video list. It keeps only items whose title or artist
// contains the trimmed search text, ignoring case; an empty search keeps every item.
void VideoWindows::refreshList() {
  list_->clear();
  list_->setIconSize(QSize(kThumbWidth, kThumbHeight));
  const QString wanted = search_ ? search_->text().trimmed() : QString();
  auto matches = [&wanted](const PlayItem& item) {
    return wanted.isEmpty() || QString::fromStdString(item.title_).contains(wanted, Qt::CaseInsensitive) ||
           QString::fromStdString(item.artist_).contains(wanted, Qt::CaseInsensitive);
  };
  for (PlayItem* item : CppSQLite3DB::instance().videoList_) {
    if (!matches(*item)) continue;
    auto* row = new QListWidgetItem(rowText(*item), list_);
    // The row carries the item pointer that the menu, double clicks and thumbnail updates read
    // back.
    row->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(item)));
    const QPixmap thumb = thumbnailOf(*item);
    if (!thumb.isNull()) row->setIcon(thumb);
    // The current video's row is selected again after each rebuild.
    if (item == current_) list_->setCurrentItem(row);
  }
  // Items without a picture get one fetched, and their rows are updated in place by takeThumbnail.
  wantThumbnails();
  if (list_->count() == 0) {
    auto* row = new QListWidgetItem(QString::fromUtf8(wanted.isEmpty() ? kNoVideos : kNoSearchResult), list_);
    // The placeholder row can't be selected or clicked and carries no item.
    row->setFlags(Qt::NoItemFlags);
  }
}

// Returns true once an open has been started and false on every refusal. The open's outcome comes
// later, through openFinished.
bool VideoWindows::playVideo(PlayItem* item) {
  if (!item) return false;
  media::DShowPlayer& player = media::DShowPlayer::instance();
  // Any open video is closed first, even when the host is not running.
  player.close();
  core::EngineHost* host = window_.host();
  if (!host || !host->running()) return false;
  // A song and a video never sound together.
  host->songEngine().stop();
  core::MemberSession& session = host->core().session();
  const bool member = session.signedIn();
  // A take-over value saved by an earlier confirmation is used once and then cleared, and only for
  // a signed-in member. When present, the session's token is changed to it before the request.
  const std::string takeOver = member ? item->anotherChk_ : std::string();
  item->anotherChk_.clear();
  if (!takeOver.empty()) session.changeToken(takeOver);

  net::api::VideoStreamInfoResult r;
  // The request is retried only while the service is unreachable and the member chooses to retry.
  // Any other non-200 status is shown and ends the attempt.
  for (;;) {
    r = net::api::requestVideoStreamInfo(item->mediaId_, Global::instance().videoQuality_, takeOver);
    if (r.status == 200) break;
    const std::string text = std::string(core::texts::kStreamInfoFailed) + "(" + std::to_string(r.status) + ")";
    if (r.status == net::kUnreachable && window_.showMessageWithRetry(text, core::texts::kRetryButton)) continue;
    if (r.status != net::kUnreachable) window_.showMessage(text);
    return false;
  }
  if (!r.parsed) {
    window_.showMessage(std::string(core::texts::kStreamInfoFailed) + "(P)");
    return false;
  }
  if (!r.accepted()) {
    window_.showMessage(std::string(core::texts::kStreamInfoFailed) + "(" + r.code + ")" + r.retMsg);
    return false;
  }
  if (member) {
    // For A00003 the member is asked to confirm. On yes, the answer's anotherChk is kept on the
    // item, and playVideo runs again from the event loop, where that value becomes takeOver.
    if (r.code == "A00003") {
      if (window_.confirm(core::texts::kOtherDevice, core::texts::kPlayButton, core::texts::kCancelButton)) {
        item->anotherChk_ = r.anotherChk;
        QMetaObject::invokeMethod(this, [this, item] { playVideo(item); }, Qt::QueuedConnection);
      }
      return false;
    }
    // Adult content plays only for a member whose age is confirmed and adult. Otherwise a notice
    // is posted, asking for verification or saying the video is blocked.
    if (r.adult && !(session.adultConfirmed() && session.adult())) {
      window_.post(core::UM_NOTICE, session.adultConfirmed() ? core::kNoticeAdultBlocked : core::kNoticeAdultVerify, 0);
      return false;
    }
    if (!r.licensed) {
      window_.showMessage(core::texts::kRightsHolderBlocked);
      return false;
    }
    if (r.dpmrstm) {
      const int type = r.dpmrstmPopType;
      if (type == 100 || type == 200 || type == 300 || type == 400 || type == 500)
        window_.post(core::UM_NOTICE, core::kNoticeUsageAlert, type);
    }
  } else {
    if (!r.licensed) {
      window_.showMessage(core::texts::kRightsHolderBlocked);
      return false;
    }
    // A guest is offered sign-in for adult content, but the video does not play either way.
    if (r.adult) {
      if (window_.confirm(core::texts::kAdultNeedsSignIn, core::texts::kLoginButton, core::texts::kCancelButton))
        host->core().openLoginDialog();
      return false;
    }
  }
  if (r.streamUrl.empty()) {
    window_.showMessage(kVideoLoadError);
    return false;
  }
  // The answer's stream address, log values and lyrics are stored on the item handed to beginOpen.
  item->webURI_ = r.streamUrl;
  item->nLogSecond_ = r.logSecond;
  item->logParam_ = r.logParam;
  // A preview answer marks the item as not fully playable.
  item->fullPlay_ = !r.preview;
  item->lylics_ = r.lyrics;

  current_ = item;
  endHandled_ = false;
  view_->setTitle(QString::fromStdString(item->title_), QString::fromStdString(item->artist_));
  popup_->setCaption(QString::fromStdString(item->title_) + " - " +
                     (item->artist_.empty() ? QStringLiteral("아티스트 정보가 없습니다.") : QString::fromStdString(item->artist_)));
  view_->setStatus(QStringLiteral("영상을 불러오는 중입니다."));
  view_->picture()->reset();
  showVideo();
  auto& volume = audio::AudioVolume::instance();
  player.setVolume(volume.volume(), volume.muted());
  player.setVideoSink(view_->picture());
  // The stream's head may take seconds (or never come): the window goes on meanwhile, and the
  // answer comes as UM_VIDEO_OPENED (openFinished).
  guestPlay_ = !member;
  // The attempt number lets openFinished ignore answers for opens that were replaced since.
  openAttempt_ = player.beginOpen(item);
  return true;
}

void VideoWindows::openFinished(std::uint32_t attempt) {
  media::DShowPlayer& player = media::DShowPlayer::instance();
  const auto result = player.finishOpen(attempt);
  // A Stale result, or an attempt that isn't the latest, means another open took over. That answer
  // is dropped without touching the view.
  if (result == media::DShowPlayer::OpenResult::Stale || attempt != openAttempt_) return;
  view_->setStatus({});
  if (result == media::DShowPlayer::OpenResult::Failed) {
    window_.showMessage(kVideoLoadError);
    return;
  }
  lastAction(",Play");
  player.start();
  view_->controller()->setPlaying(true);
  view_->controller()->setTimes(0, player.duration());
  window_.videoProgress(0, player.duration());
  window_.videoPlayingChanged(true);
  // The list is rebuilt so the newly current row is selected.
  refreshList();
  if (guestPlay_) window_.post(core::UM_NOTICE, core::kNoticeSignIn, 0);
}

// Menu numbers are offsets from kVideoMenuFirst. Offsets 0, 1 and 2 open the song, album and
// artist pages by id, 3 removes the item, and other offsets do nothing.
void VideoWindows::rowCommand(PlayItem* item, int number) {
  CppSQLite3DB& db = CppSQLite3DB::instance();
  if (!db.hasVideoItem(item)) return;  // removed meanwhile
  window_.recordAction("CZemyoMusicDlg::OnCommand", std::to_string(number) + ":0");
  const int offset = number - ui::menus::kVideoMenuFirst;
  if (offset >= 0 && offset <= 2) {
    const std::string& id = offset == 0 ? item->songId_ : offset == 1 ? item->albumId_ : item->artistId_;
    if (id.empty()) return;
    // The page shows in the catalogue's place: a docked video goes on beside it, detached.
    if (docked_ && window_.videoAreaShown() && (media::DShowPlayer::instance().opened() || media::DShowPlayer::instance().opening()))
      detach();
    else if (docked_)
      window_.showVideoArea(false);
    window_.callScript(offset == 0 ? "06" : offset == 1 ? "05" : "07", id);
    return;
  }
  if (offset == 3) {
    // Removing the current item stops it first, so current_ is cleared before the item leaves the
    // database.
    if (item == current_) closeByMember();
    db.removeVideoItem(item);
    db.updateVideoItemOrderInDB();
    refreshList();
  }
}

// Records the current media id followed by the action, such as ",Pause". Without a current video
// nothing is recorded.
void VideoWindows::lastAction(const char* what) {
  if (current_) window_.setLastVideoAction(current_->mediaId_ + what);
}

void VideoWindows::closeByMember() {
  lastAction(",Stop");
  stopVideo();
}

// Returns false when there is no current video or nothing is open or opening, so the caller knows
// the command was not taken.
bool VideoWindows::control(PlayerSlots::VideoCommand command) {
  media::DShowPlayer& player = media::DShowPlayer::instance();
  if (!current_ || !(player.opened() || player.opening())) return false;
  using C = PlayerSlots::VideoCommand;
  // Play and Pause toggle only when the state differs, so repeating either one changes nothing.
  const bool playing = player.opened() && !player.ended() && !player.paused();
  switch (command) {
    case C::PlayPause: playPauseToggle(); break;
    case C::Play:
      if (!playing) playPauseToggle();
      break;
    case C::Pause:
      if (playing) playPauseToggle();
      break;
    case C::Stop: closeByMember(); break;
    case C::Next: next(true, true); break;
    case C::Previous: next(false, true); break;
  }
  return true;
}

PlayItem* VideoWindows::inUse(PlayerSlots::VideoState& state) const {
  using State = PlayerSlots::VideoState;
  media::DShowPlayer& player = media::DShowPlayer::instance();
  if (!current_ || !(player.opened() || player.opening())) return nullptr;
  // The window may hear the end from the last picture before the pipeline has stopped: what it
  // showed as ended is ended.
  const bool ended = player.ended() || endHandled_;
  // The order matters. A player that is not yet open reports Opening whatever else is set; Ended
  // is checked next, then Paused.
  state = !player.opened() ? State::Opening : ended ? State::Ended : player.paused() ? State::Paused : State::Playing;
  return current_;
}

// Resets the bar to 0/0, leaves full screen, hides the pop-up and gives the video area back to the
// catalogue. Each step checks view_ and popup_ before use.
void VideoWindows::stopVideo() {
  media::DShowPlayer::instance().close();
  if (view_) view_->setStatus({});
  current_ = nullptr;
  if (view_) {
    view_->controller()->setPlaying(false);
    view_->controller()->setTimes(0, 0);
    if (view_->fullScreen()) view_->toggleFullScreen();
  }
  if (popup_) popup_->hide();
  // The catalogue comes back in the video area's place.
  window_.showVideoArea(false);
  window_.videoPlayingChanged(false);
}

// Docked in the normal mode, this shows the main window's video area. Docked in a compact mode, it
// detaches, since there is no video area. Otherwise it shows and raises the pop-up, placing it
// only when it was hidden.
void VideoWindows::showVideo() {
  if (docked_ && window_.mode() == CZemyoMusicDlg::Normal) {
    window_.showVideoArea(true);
    return;
  }
  if (docked_) {
    detach();
    return;
  }
  if (!popup_->isVisible()) {
    placePopup();
    popup_->show();
  }
  popup_->raise();
}

void VideoWindows::stepAsideForFullScreen() {
  // The picture covers its whole monitor: the detached window it came from, and the main window
  // where it has a part on that monitor, must not show over or beside it. Each comes back as it
  // was; a window that was hidden or minimised is left alone.
  QScreen* screen = QGuiApplication::screenAt(view_->geometry().center());
  // The monitor is the one under the view's centre, or the view's own rectangle when no screen is
  // found there.
  const QRect monitor = screen ? screen->geometry() : view_->geometry();
  if (!docked_ && popup_ && popup_->isVisible()) {
    popup_->hide();
    popupAsideForFullScreen_ = true;
  }
  if (window_.isVisible() && !window_.isMinimized() && window_.frameGeometry().intersects(monitor)) {
    window_.hide();
    mainAsideForFullScreen_ = true;
  }
  view_->raise();
  view_->activateWindow();
}

void VideoWindows::comeBackAfterFullScreen() {
  // Both flags are cleared first, so they are reset even when the player is closing.
  const bool popupBack = std::exchange(popupAsideForFullScreen_, false);
  const bool mainBack = std::exchange(mainAsideForFullScreen_, false);
  if (window_.closing()) return;  // the player is ending: nothing comes back
  if (mainBack) window_.show();
  if (popupBack && popup_) popup_->show();
  // The window that holds the view again comes to the front.
  QWidget* front = docked_ ? static_cast<QWidget*>(&window_) : popup_.data();
  if (front && front->isVisible()) {
    front->raise();
    front->activateWindow();
  }
}

void VideoWindows::placePopup() {
  // The work area's top left corner, a little inside.
  QScreen* screen = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
  if (screen) popup_->move(screen->availableGeometry().topLeft() + QPoint(20, 20));
}

// Does nothing when already detached. Full screen is left before the view moves to the pop-up.
void VideoWindows::detach() {
  if (!docked_ || !view_) return;
  if (view_->fullScreen()) view_->toggleFullScreen();
  dock_->releaseView();
  popup_->takeView(view_);
  popup_->setSidePanel(side_, kSidePanelWidth);
  docked_ = false;
  window_.showVideoArea(false);
  if (!popup_->isVisible()) {
    placePopup();
    popup_->show();
  }
  popup_->raise();
  popup_->activateWindow();
}

void VideoWindows::attach() {
  // Does nothing when already docked or when there is no dock to take the view.
  if (docked_ || !dock_ || !view_) return;
  vexil::log("VideoPopupWnd::OnCommand %d %d", static_cast<int>(ui::video::VideoPopupWnd::Attach), 0);
  if (view_->fullScreen()) view_->toggleFullScreen();
  popup_->releaseView();
  popup_->hide();
  dock_->takeView(view_);
  dock_->setSidePanel(side_, kSidePanelWidth);
  docked_ = true;
  // The video area lives in the normal mode: a compact window opens up to take the video back.
  if (window_.mode() != CZemyoMusicDlg::Normal) window_.setMode(CZemyoMusicDlg::Normal);
  window_.showVideoArea(true);
  window_.show();
  window_.raise();
  window_.activateWindow();
}

void VideoWindows::playPauseToggle() {
  media::DShowPlayer& player = media::DShowPlayer::instance();
  if (player.opening()) return;  // the video is on its way: it plays when it opened
  // endHandled_ counts as ended before the player reports it, so a click after the end restarts
  // the video from new stream information.
  if (!player.opened() || player.ended() || endHandled_) {
    // Nothing open, or the video ended: the current video starts again from its stream information.
    PlayItem* item = current_;
    // Without a current video, the selected row is played.
    if (!item && list_->currentItem()) item = static_cast<PlayItem*>(list_->currentItem()->data(Qt::UserRole).value<void*>());
    if (item) playVideo(item);
    return;
  }
  if (player.paused()) {
    lastAction(",Play");
    player.start();
    view_->controller()->setPlaying(true);
  } else {
    lastAction(",Pause");
    player.pause();
    view_->controller()->setPlaying(false);
  }
  // The window's playing state follows the player after the toggle.
  window_.videoPlayingChanged(!player.paused());
}

void VideoWindows::next(bool forward, bool wrap) {
  auto& list = CppSQLite3DB::instance().videoList_;
  if (list.empty()) return;
  // With no current item the index is -1. Forward then goes to 0, and backward to -2, which with
  // wrap becomes index 3 of 5 items.
  auto it = std::find(list.begin(), list.end(), current_);
  std::ptrdiff_t at = it == list.end() ? -1 : it - list.begin();
  std::ptrdiff_t to = forward ? at + 1 : at - 1;
  const auto n = static_cast<std::ptrdiff_t>(list.size());
  if (to >= n || to < 0) {
    if (!wrap) {
      stopVideo();
      return;
    }
    // With wrap, one past the end goes to 0 and one before the start goes to the last: to = 5 with
    // n = 5 gives 0, and to = -1 gives 4.
    to = (to + n) % n;
  }
  playVideo(list[static_cast<std::size_t>(to)]);
}

void VideoWindows::onEnded() {
  // Only the first end report counts, so later position messages at or past the duration return
  // here.
  if (endHandled_) return;
  endHandled_ = true;
  view_->controller()->setPlaying(false);
  window_.videoPlayingChanged(false);
  const int repeat = Global::instance().repeat_;
  // Single repeat replays the same item from a queued call, after the current message is handled.
  if (repeat == Global::RepeatSingle && current_) {
    PlayItem* again = current_;
    QMetaObject::invokeMethod(this, [this, again] { playVideo(again); }, Qt::QueuedConnection);
    return;
  }
  QMetaObject::invokeMethod(this, [this, repeat] {
    auto& list = CppSQLite3DB::instance().videoList_;
    // current_ is read when the queued call runs. The list stops after its last item unless repeat
    // all is on, in which case next wraps to the first.
    const bool last = !list.empty() && list.back() == current_;
    if (last && repeat != Global::RepeatAll) return;  // the list played through
    next(true, repeat == Global::RepeatAll);
  }, Qt::QueuedConnection);
}

void VideoWindows::showRelated(const std::string& artistId) {
  // A previous fetch is joined before another starts, so at most one runs. The join blocks the GUI
  // thread until that request ends.
  if (relatedWorker_.joinable()) relatedWorker_.join();
  // The QPointer lets the queued result be dropped if this object is gone. The call is queued to
  // the application object, not to this one.
  QPointer<VideoWindows> self(this);
  relatedWorker_ = std::jthread([self, artistId] {
    auto r = net::api::requestArtistVideos(artistId);
    QMetaObject::invokeMethod(
        qApp, [self, videos = std::move(r.videos)]() mutable {
          if (self) self->takeRelated(std::move(videos));
        },
        Qt::QueuedConnection);
  });
}

void VideoWindows::takeRelated(std::vector<net::api::ArtistVideo> videos) {
  relatedVideos_ = std::move(videos);
  related_->clear();
  related_->setIconSize(QSize(kThumbWidth, kThumbHeight));
  for (std::size_t i = 0; i < relatedVideos_.size(); ++i) {
    const auto& v = relatedVideos_[i];
    auto* row =
        new QListWidgetItem(QString::fromStdString(v.mvName) + "\n" + QString::fromStdString(v.artistName) +
                                "  " + ui::video::clockText(durationSeconds(v.duration)),
                            related_);
    // Rows store their index into relatedVideos_, which double clicks and takeThumbnail read back.
    row->setData(Qt::UserRole, static_cast<int>(i));
    const QPixmap thumb = thumbnails_.value(QString::fromStdString(v.imagePath));
    if (!thumb.isNull()) row->setIcon(thumb);
  }
  wantThumbnails();
  if (relatedVideos_.empty()) {
    auto* row = new QListWidgetItem(QString::fromUtf8(kNoRelated), related_);
    row->setFlags(Qt::NoItemFlags);
  }
  // The count label is updated through a posted message that runs refreshRelatedCount.
  platform::postMessage(hwnd_, UM_RELATED_COUNT, 0, 0);
}

void VideoWindows::wantThumbnails() {
  std::vector<std::string> wanted;
  auto want = [&](const std::string& address) {
    const QString url = QString::fromStdString(address);
    // Only addresses starting with "http" and not yet in the cache are asked for. The empty pixmap
    // inserted next marks an address as asked, so it is not requested again even if the fetch
    // fails.
    if (address.rfind("http", 0) != 0 || thumbnails_.contains(url)) return;
    thumbnails_.insert(url, QPixmap());  // asked for once
    wanted.push_back(address);
  };
  // A stored picture is shown as it is; only rows without one fetch theirs.
  for (PlayItem* item : CppSQLite3DB::instance().videoList_)
    if (!item->hasImage()) want(item->albumURI_);
  for (const auto& v : relatedVideos_) want(v.imagePath);
  if (wanted.empty()) return;
  // The queue and the busy flag are shared with the worker and change only under thumbMutex_.
  std::lock_guard lock(thumbMutex_);
  thumbQueue_.insert(thumbQueue_.end(), wanted.begin(), wanted.end());
  // A busy worker picks up the new addresses on its next pass, so no second worker starts.
  if (thumbWorkerBusy_) return;  // the running worker takes them too
  thumbWorkerBusy_ = true;
  if (thumbWorker_.joinable()) thumbWorker_.join();  // it said it is done: the join is immediate
  thumbWorker_ = std::jthread([this](std::stop_token stop) { fetchThumbnails(stop); });
}

// Runs on the worker thread. It pops one address at a time under the lock and stops when the queue
// is empty or a stop is requested. It clears the busy flag in the same locked step, so
// wantThumbnails never sees an idle flag with a worker still taking work.
void VideoWindows::fetchThumbnails(std::stop_token stop) {
  vexil::setThreadName("zm-vthumbs");
  QPointer<VideoWindows> self(this);
  for (;;) {
    std::string url;
    {
      std::lock_guard lock(thumbMutex_);
      if (thumbQueue_.empty() || stop.stop_requested()) {
        thumbWorkerBusy_ = false;
        return;
      }
      url = std::move(thumbQueue_.front());
      thumbQueue_.pop_front();
    }
    // The queued lambda holds the shared pointer, so the fetched picture goes to the GUI thread
    // without its pixels being copied.
    auto fetched = std::make_shared<FetchedPicture>();
    bool ok = false;
    try {
      // A picture's GET has its size cap and time limit (net::AnswerLimits' defaults).
      ok = net::api::fetchVideoPicture(url, fetched->still, fetched->thumb, fetched->color);
    } catch (const std::exception& e) {
      vexil::log("VideoWindows::fetchThumbnails %s", e.what());
    }
    // A failed fetch is logged and skipped, and its address stays marked as asked.
    if (!ok) {
      vexil::log("VideoWindows::fetchThumbnails no picture at %s", url.c_str());
      continue;
    }
    QMetaObject::invokeMethod(
        qApp,
        [self, url, fetched] {
          if (self) self->takeThumbnail(url, *fetched);
        },
        Qt::QueuedConnection);
  }
}

void VideoWindows::takeThumbnail(const std::string& url, const FetchedPicture& picture) {
  // Every listed video showing this picture keeps it in its row, so the next run shows it
  // without asking the image host again.
  CppSQLite3DB& db = CppSQLite3DB::instance();
  for (PlayItem* item : db.videoList_) {
    if (item->albumURI_ != url || item->hasImage()) continue;
    // Only items that still lack a stored picture take the fetched one.
    item->albumImage_ = picture.still;
    item->albumThumb_ = picture.thumb;
    item->albumColor_ = picture.color;
    // If storing fails, the item's picture is cleared again so the memory and the database agree.
    if (!db.updateVideoItemImageInDB(item)) {
      item->albumImage_.clear();
      item->albumThumb_.clear();
      item->albumColor_ = 0;
    }
  }
  const QPixmap thumb = pixmapOf(picture.thumb);
  const QString address = QString::fromStdString(url);
  // This replaces the empty placeholder, so later list rebuilds take the picture from the cache.
  thumbnails_.insert(address, thumb);
  for (int i = 0; i < list_->count(); ++i) {
    auto* item = static_cast<PlayItem*>(list_->item(i)->data(Qt::UserRole).value<void*>());
    if (item && item->albumURI_ == url) list_->item(i)->setIcon(thumb);
  }
  for (int i = 0; i < related_->count(); ++i) {
    const QVariant index = related_->item(i)->data(Qt::UserRole);
    if (!index.isValid()) continue;  // the empty-list text
    const auto at = static_cast<std::size_t>(index.toInt());
    // The index is bounds-checked against the current related list before it is used.
    if (at < relatedVideos_.size() && relatedVideos_[at].imagePath == url) related_->item(i)->setIcon(thumb);
  }
}

// A stored picture wins. Otherwise the cached fetched picture is used, or a null pixmap when
// neither exists.
QPixmap VideoWindows::thumbnailOf(const PlayItem& item) const {
  if (item.hasImage()) {
    const QPixmap stored = pixmapOf(item.albumThumb_);
    if (!stored.isNull()) return stored;
  }
  return thumbnails_.value(QString::fromStdString(item.albumURI_));
}

QPixmap VideoWindows::pixmapOf(const PlayPicture& picture) {
  // A picture whose pixel buffer size differs from byteCount gives a null pixmap.
  if (picture.empty() || picture.pixels.size() != picture.byteCount()) return {};
  // B, G, R, A bytes are a little-endian 0xAARRGGBB word; the alpha of a decoded picture is not
  // meant to be seen through.
  const QImage image(picture.pixels.data(), picture.width, picture.height, picture.width * 4,
                     QImage::Format_RGB32);
  // copy() detaches the image from the buffer it wraps, so the pixmap does not depend on
  // picture.pixels.
  return QPixmap::fromImage(image.copy());
}

void VideoWindows::refreshRelatedCount() {
  // An empty related list shows no count; 12 videos show "(12)".
  relatedCount_->setText(relatedVideos_.empty() ? QString() : QString::asprintf("(%d)", static_cast<int>(relatedVideos_.size())));
}

platform::LRESULT VideoWindows::handleMessage(std::uint32_t msg, platform::WPARAM wParam, platform::LPARAM lParam) {
  switch (msg) {
    case media::UM_VIDEO_POSITION: {
      const int position = static_cast<int>(wParam), duration = static_cast<int>(lParam);
      if (!current_) return 0;
      window_.videoProgress(position, duration);
      // A position at or past a known duration is treated as the end: 120000 of 120000 ms pins the
      // bar to the end and runs onEnded. With a duration of 0, no end is detected here.
      if (duration > 0 && position >= duration) {
        view_->controller()->setTimes(duration, duration);
        onEnded();
      } else {
        view_->controller()->setTimes(position, duration);
      }
      return 0;
    }
    case media::UM_VIDEO_OPENED: openFinished(static_cast<std::uint32_t>(wParam)); return 0;
    case media::UM_VIDEO_PROGRESS: view_->controller()->setDownloaded(static_cast<int>(wParam)); return 0;
    case media::UM_VIDEO_LOAD_ERROR:
      // The video is stopped before the message is shown, so the windows are already reset.
      stopVideo();
      window_.showMessage(kVideoLoadError);
      return 0;
    case UM_RELATED_COUNT: refreshRelatedCount(); return 0;
    case UM_RELATED_ADD: {
      refreshRelatedCount();
      // lParam is the related row's index, posted on double click.
      const auto index = static_cast<std::size_t>(lParam);
      if (index >= relatedVideos_.size()) return 0;  // not an entry of the related list
      const auto& v = relatedVideos_[index];
      net::api::VideoRow row;
      // The related entry is copied into a service row so it is stored like an added video.
      row.mvId = v.mvId, row.mvName = v.mvName, row.albumId = v.albumId, row.album = v.albumName;
      row.artistId = v.artistId, row.artist = v.artistName, row.songId = v.songId, row.song = v.songName;
      row.imagePath = v.imagePath;
      row.duration = v.duration;
      row.adltYN = v.adultYN;
      // addRow returns the stored item for a known id, so a video already in the list is not added
      // twice.
      addRow(row);
      CppSQLite3DB::instance().updateVideoItemOrderInDB();
      refreshList();
      return 0;
    }
    default: return 0;
  }
}

// Installs the video seams. The instance is built on the first addVideos call that finds a window;
// until then stopVideo, controlVideo and videoInUse do nothing.
void attachVideoWindows(PlayerSlots& seams, platform::MessageLoop& loop, std::function<CZemyoMusicDlg*()> window) {
  // Made on first use, gone with the process's last window: the seams hold the one instance.
  // The window's video area is made with the window (before the engine the video side needs),
  // and handed to the video side when that is made.
  struct Seam {
    std::unique_ptr<VideoWindows> windows;
    QPointer<ui::video::ZemyoMusicVideoWnd> dock;
  };
  // All seam lambdas share this holder, so the instance lives as long as any of them.
  auto holder = std::make_shared<Seam>();
  seams.makeVideoView = [holder](QWidget* parent) -> QWidget* {
    auto* dock = new ui::video::ZemyoMusicVideoWnd(parent);
    // As a QPointer, a destroyed dock reads as null when the instance is made.
    holder->dock = dock;
    return dock;
  };
  // loop is captured by reference, so it must outlive the seams.
  auto get = [holder, &loop, window]() -> VideoWindows* {
    CZemyoMusicDlg* w = window();
    if (!w) return nullptr;
    // The instance is made once and keeps the dock it was made with. A dock made later is not
    // passed on.
    if (!holder->windows) holder->windows = std::make_unique<VideoWindows>(*w, loop, holder->dock.data());
    return holder->windows.get();
  };
  seams.addVideos = [get](const std::string& ids, bool play) {
    if (VideoWindows* v = get()) v->addFromWeb(ids, play);
  };
  seams.stopVideo = [holder] {
    if (holder->windows) holder->windows->stopVideo();
  };
  seams.controlVideo = [holder](PlayerSlots::VideoCommand command) {
    return holder->windows && holder->windows->control(command);
  };
  seams.videoInUse = [holder](PlayerSlots::VideoState& state) -> PlayItem* {
    return holder->windows ? holder->windows->inUse(state) : nullptr;
  };
}

}  // namespace player
