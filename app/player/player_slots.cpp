/*
 * Fills the main window's seams with the lyrics view, the dialog opener and the now-playing
 * announcement, whose lambdas share one SlotState through a shared_ptr. openDialog finds the main
 * window from the parent and brings forward a dialog already open for the same command. Otherwise
 * it builds the dialog on the stack and runs it modally through runOnce, which records it in the
 * open map for the length of exec(). The album picture is read on a worker thread by
 * PictureFetches and posted back to the GUI thread. The sound panel is made once and reused while
 * it exists.
 */
#include "app/player/player_slots.h"

#include <sys/stat.h>

#include <QApplication>
#include <QPointer>
#include <atomic>
#include <map>
#include <thread>

#include "app/core/engine_host.h"
#include "app/player/command_ids.h"
#include "app/player/lyrics_feed.h"
#include "app/player/player_column.h"
#include "app/player/sound_panel.h"
#include "app/player/zemyo_music_dlg.h"
#include "app/startup/player_startup.h"
#include "audio/engine/audio_volume.h"
#include "audio/engine/local_player.h"
#include "audio/soundlib/sound_library.h"
#include "media/containers/tag_reader.h"
#include "net/http_client.h"
#include "net/upload_manager.h"
#include "settings/global.h"
#include "store/cppsqlite3_db.h"
#include "store/play_item.h"
#include "ui/dialogs/eq_dlg.h"
#include "ui/dialogs/info_dialogs.h"
#include "ui/dialogs/screen_dlg.h"
#include "ui/dialogs/setup_dlg.h"
#include "ui/lyrics/lyrics_viewer.h"
#include "ui/notify/inner_toast.h"
#include "ui/notify/now_playing.h"
#include "ui/playlist/play_list_model.h"
#include "ui/sendlog/send_log_dlg.h"
#include "ui/sendlog/send_log_texts.h"
#include "ui/skin/palette.h"
#include "ui/skin/shared_fonts.h"
#include "ui/widgets/skin_button.h"
#include "vexil/log.h"

namespace player {
namespace {

// The album picture is read off the GUI thread (a song file's tags, or the picture at the album
// address with the picture GET's caps and time-outs) and handed to the dialog if it is still open.
class PictureFetches {
 public:
  // Joins every fetch, finished or not, so destroying the state waits for any picture read still
  // running.
  ~PictureFetches() {
    for (auto& f : fetches_) f.thread.join();
  }
  // Reaping first joins finished threads, so the list does not grow with each opening of the
  // dialog.
  void start(const PlayItem& item, QPointer<CAlbumImageDlg> dialog) {
    reap();
    // The thread works on these copies of the two addresses, never on `item` itself.
    const std::string file = item.fileURI_, url = item.albumURI_;
    // Shared by the thread and the list; the thread sets it as its last step, so reap joins only
    // threads that are done.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([file, url, dialog, done] {
      try {
        QByteArray bytes;
        // A file address wins: a local song's picture comes from its tags, and the album address
        // is tried only when the file address is empty.
        if (!file.empty()) {
          if (auto tags = media::readLocalTags(file))
            bytes = QByteArray(reinterpret_cast<const char*>(tags->picture.data()),
                               qsizetype(tags->picture.size()));
        } else if (!url.empty()) {
          std::string body;
          // Only status 200 takes the body; any other status is logged and leaves `bytes` empty.
          const int status = httpGet(url, body);
          if (status == 200)
            bytes = QByteArray::fromStdString(body);
          else
            vexil::log("CAlbumImageDlg::OnInitDialog picture %d", status);
        }
        // No tags, no picture or a failed GET leave `bytes` empty, and nothing is posted to the
        // dialog.
        if (!bytes.isEmpty())
          QMetaObject::invokeMethod(
              qApp,
              [dialog, bytes] {
                // Checked on the GUI thread: once runOnce has returned and the stack dialog is
                // destroyed, the pointer is null and the bytes are dropped.
                if (dialog) dialog->setPictureBytes(bytes);
              },
              Qt::QueuedConnection);
      } catch (const std::exception& e) {
        vexil::log("CAlbumImageDlg::OnInitDialog %s", e.what());
      } catch (...) {
      }
      // Reached after the work and after either catch block, so every thread eventually becomes
      // joinable by reap.
      done->store(true);
    });
    // The std::thread must be joined before it is destroyed; reap or the destructor does that.
    fetches_.push_back({std::move(thread), done});
  }

 private:
  // Running fetches stay in the list for a later reap or for the destructor.
  void reap() {
    for (auto it = fetches_.begin(); it != fetches_.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = fetches_.erase(it);
      } else {
        ++it;
      }
    }
  }
  struct Fetch {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Fetch> fetches_;
};

// What the filled slots share for the life of the window.
struct SlotState {
  // Set by fillPlayerSlots and read by the settings, version and send-log dialogs.
  const StartupState* startup = nullptr;
  // One dialog per command: a command that comes again while its dialog is open (the tray menu
  // stays usable under a modal dialog) brings that dialog forward instead of nesting a second.
  std::map<int, QPointer<QWidget>> open;
  std::unique_ptr<NowPlayingAnnouncer> announcer;
  // Qt nulls this once the panel is deleted, so the next sound-output command builds a new one.
  QPointer<SoundPanel> soundPanel;
  PictureFetches pictures;
};

// Null when `w` is null or its top-level window is not the main window; openDialog then returns
// false.
CZemyoMusicDlg* mainWindowOf(QWidget* w) {
  return w ? qobject_cast<CZemyoMusicDlg*>(w->window()) : nullptr;
}

// The database's item in use comes first, then the queue's current song; null when neither exists.
PlayItem* songInUse(CZemyoMusicDlg& window) {
  PlayItem* item = CppSQLite3DB::instance().musicItemInUse();
  return item ? item : window.playList().queue().current();
}

// Runs `dialog` modally as the one dialog of `command`.
template <class Dialog>
void runOnce(SlotState& state, int command, Dialog& dialog) {
  // The entry exists before exec() starts, so a repeat of the command during the modal loop finds
  // the open dialog.
  state.open[command] = &dialog;
  dialog.exec();
  state.open.erase(command);
}

// True for each command it owns, even when nothing opens (no log file, no song); false for other
// commands or a parent outside the main window.
bool openDialog(SlotState& state, int command, QWidget* parent) {
  CZemyoMusicDlg* window = mainWindowOf(parent);
  if (!window) return false;
  if (auto it = state.open.find(command); it != state.open.end() && it->second) {
    it->second->raise();
    it->second->activateWindow();
    return true;
  }
  switch (command) {
    // The general check above looks up kMenuEqualiser itself and misses, so both commands are
    // checked and recorded under kEqualiser.
    case cmd::kEqualiser:
    case cmd::kMenuEqualiser: {
      // Both commands open the same dialog.
      if (auto it = state.open.find(cmd::kEqualiser); it != state.open.end() && it->second) {
        it->second->raise();
        return true;
      }
      QPointer<CZemyoMusicDlg> w(window);
      CEQDlg dlg(
          [w](int step, int band) {
            // The gain change is dropped when the window is gone or has no host.
            if (w && w->host()) w->host()->player().setBandGain(step, band);
          },
          parent);
      runOnce(state, cmd::kEqualiser, dlg);
      return true;
    }
    case cmd::kSettings: {
      CSetupDlg dlg({state.startup->paths.autostartFile, state.startup->paths.programDir + "zemyomusic"},
                    parent);
      // The settings dialog's notices appear as in-window notices of kind 1.
      QObject::connect(&dlg, &CSetupDlg::notice, &dlg,
                       [](const QString& text) { ::showNotice(1, text, {}); });
      QObject::connect(&dlg, &CSetupDlg::confirmed, window, &CZemyoMusicDlg::settingsChanged);
      runOnce(state, command, dlg);
      return true;
    }
    case cmd::kScreenSettings: {
      CScreenDlg dlg(parent);
      // Background and opacity apply to the window as the dialog reports them, before it closes.
      QObject::connect(&dlg, &CScreenDlg::backgroundChanged, window, &CZemyoMusicDlg::showBackground);
      QObject::connect(&dlg, &CScreenDlg::opacityChanged, window, &QWidget::setWindowOpacity);
      runOnce(state, command, dlg);
      return true;
    }
    case cmd::kVersion: {
      // Until the update check announces a newer version the dialog says this one is the newest.
      const QString running = QString::fromStdString(state.startup->version);
      const QString newest =
          window->latestVersion().empty() ? running : QString::fromStdString(window->latestVersion());
      CVersionDlg dlg(running, newest, parent);
      QObject::connect(&dlg, &CVersionDlg::postToWindow, window,
                       [window](std::uint32_t msg) { window->post(msg, 0, 0); });
      runOnce(state, command, dlg);
      return true;
    }
    case cmd::kCopyright: {
      CRightDlg dlg(parent);
      runOnce(state, command, dlg);
      return true;
    }
    case cmd::kSendLog: {
      const std::string& log = state.startup->paths.logFile;
      struct stat st {};
      // A log path that cannot be stat'ed or is not a regular file gets a message instead of the
      // dialog.
      if (::stat(log.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        window->showMessage(send_log_texts::kNoLogFile);
        return true;
      }
      CSendLogDlg dlg(log, UploadManager::instance(), parent);
      runOnce(state, command, dlg);
      return true;
    }
    case cmd::kAlbumPicture: {
      PlayItem* item = songInUse(*window);
      if (!item) return true;  // nothing playing or chosen: no picture to show
      CAlbumImageDlg dlg(item, parent);
      // Started before exec(), so the queued picture arrives through the dialog's own modal event
      // loop.
      state.pictures.start(*item, QPointer<CAlbumImageDlg>(&dlg));
      runOnce(state, command, dlg);
      return true;
    }
    case cmd::kSoundOutput: {
      if (!state.soundPanel) {
        const std::string server = soundlib::SoundLibrary::instance().config().pulseServer;
        // Parented to the window, and anchored below at the mute button each time it opens.
        state.soundPanel = new SoundPanel(audio::AudioVolume::instance(), server, window);
      }
      state.soundPanel->openAt(window->column()->muteButton());
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// Only the openDialog and announce lambdas capture the state, so it lives as long as either slot
// is held.
void fillPlayerSlots(PlayerSlots& seams, const StartupState& startup) {
  auto state = std::make_shared<SlotState>();
  state->startup = &startup;
  seams.openDialog = [state](int command, QWidget* parent) { return openDialog(*state, command, parent); };
  seams.makeLyricsView = [](QWidget* parent) -> QWidget* {
    auto* viewer = new LyricsViewer(parent);
    viewer->setAccessibleName(QStringLiteral("가사"));
    const auto& fonts = SharedFonts::instance();
    viewer->setFonts(fonts.font(14, 400), fonts.font(14, 700));
    viewer->setBackground(ui::skin::palette().panel);
    // Only a parent inside the main window gets a LyricsFeed; otherwise the viewer is returned
    // without one.
    if (CZemyoMusicDlg* window = mainWindowOf(parent)) new LyricsFeed(*viewer, *window);
    return viewer;
  };
  seams.announce = [state](PlayItem* item, bool besideBand, QWidget* window) {
    // The announcer and its one connection are made on the first call, tied to the window given
    // then.
    if (!state->announcer) {
      state->announcer = std::make_unique<NowPlayingAnnouncer>();
      // The card's buttons: the settings dialog, the song's or artist's page.
      QObject::connect(state->announcer.get(), &NowPlayingAnnouncer::postToWindow, window,
                       [window](std::uint32_t msg, std::uintptr_t wParam, const PlayItem* shown) {
                         // The item shown on the card travels as the message's lParam.
                         if (auto* w = mainWindowOf(window))
                           w->post(msg, wParam, reinterpret_cast<std::intptr_t>(shown));
                       });
    }
    if (besideBand)
      state->announcer->announceBesideBand(item, true, window);
    else
      state->announcer->announce(item, true, window);
  };
}

}  // namespace player
