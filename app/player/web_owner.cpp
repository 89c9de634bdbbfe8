// The main window as the owner of the catalogue view: what the pages' commands do in the window,
// the page's keys and wheel for the player's hot keys and volume, and the view's end.
#include <QAbstractButton>
#include <QApplication>
#include <QStackedWidget>
#include <utility>

#include "app/core/engine_host.h"
#include "app/core/zemyo_music_core.h"
#include "app/player/key_codes.h"
#include "app/player/zemyo_music_dlg.h"
#include "audio/engine/audio_volume.h"
#include "settings/global.h"
#include "store/cppsqlite3_db.h"
#include "ui/dialogs/setup_dlg.h"
#include "ui/download/download_dlg.h"
#include "ui/playlist/play_list_model.h"
#include "ui/playlist/play_list_panel.h"
#include "vexil/log.h"

namespace {

constexpr const char* kNoVideosText = "이 버전에서는 뮤직비디오를 재생할 수 없습니다.";

}  // namespace

// The view exists only between the engine's start and its stop (see releaseWebView), so the core
// is there whenever a page calls.
core::ZemyoMusicCore& CZemyoMusicDlg::webCore() {
  return host_->core();
}

void CZemyoMusicDlg::songsAddedFromWeb(PlayItem* first, bool played) {
  if (!first) return;
  // The member sees where the songs went: the list, with the first of them chosen and in view.
  if (listStack_->currentWidget() != listPanel_) listStack_->setCurrentWidget(listPanel_);
  listModel_->queue().selectItem(first);
  if (played) refreshPlayState();
}

void CZemyoMusicDlg::addVideosFromWeb(const std::string& ids, bool play) {
  if (slots_.addVideos) {
    slots_.addVideos(ids, play);
    return;
  }
  vexil::log("CZemyoMusicDlg::addVideosFromWeb %s: no video player in this build",
             ids.substr(0, 200).c_str());
  showMessage(kNoVideosText);
}

void CZemyoMusicDlg::runDownloadWindow(const std::string& request) {
  DownloadDialogHooks hooks;
  hooks.openFileNameSettings = [this] {
    CSetupDlg dlg({startup_.paths.autostartFile, startup_.paths.programDir + "zemyomusic"}, this);
    if (QAbstractButton* page = dlg.pageButton(CSetupDlg::kDownloadPage)) page->click();
    dlg.exec();
  };
  hooks.openFaq = [this] { callScript("218", "8"); };
  hooks.recordAction = [this](const std::string& operation, const std::string& detail) {
    if (monitorChannel_.valid()) monitorChannel_.recordAction(operation, detail);
  };
  hooks.showMessage = [this](const std::string& text, bool retry) {
    if (retry) return slots_.dialogs->showMessageWithButton(this, text, "재요청");
    slots_.dialogs->showMessage(this, text);
    return false;
  };
  runDownloadDialog(this, request, std::move(hooks));
}

void CZemyoMusicDlg::showWebNotice(const std::string& text) {
  showMessage(text);
}

void CZemyoMusicDlg::signInWanted() {
  if (host_ && host_->running() && !signedIn()) host_->core().openLoginDialog();
}

void CZemyoMusicDlg::pageLoaded(const std::string& address, bool servicePage) {
  vexil::log("CZemyoMusicDlg::OnDocumentComplete %s", address.c_str());
  // The welcome of the first start after installation goes to the first page of the service
  // (not to the player's own error page, which has nobody to greet).
  auto& db = CppSQLite3DB::instance();
  if (db.firstLaunch_ && servicePage) {
    db.firstLaunch_ = 0;
    callScript("217", "");
  }
}

void CZemyoMusicDlg::pageLoadFailed(int) {
  // The view has logged the error and shows the player's own error page; the window has nothing
  // else to show.
}

void CZemyoMusicDlg::setWebWaitCursor(bool on) {
  if (on == webWaitCursor_) return;
  webWaitCursor_ = on;
  // The busy arrow, not the wait cursor: the member may go on using the player while a page loads.
  if (on)
    QApplication::setOverrideCursor(Qt::BusyCursor);
  else
    QApplication::restoreOverrideCursor();
}

void CZemyoMusicDlg::keyInPage(int qtKey, bool down) {
  // Ctrl's own state is read from each key's modifiers; only the Ctrl + arrow keys the page
  // hands over are hot-key candidates.
  if (!down || qtKey == Qt::Key_Control) return;
  const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
  runShortcut(player::matchShortcut(Global::instance().shortcuts_, player::virtualKeyOf(qtKey, false), true,
                                    mods & Qt::AltModifier, mods & Qt::ShiftModifier));
}

void CZemyoMusicDlg::wheelVolume(int delta) {
  if (host_ && host_->running()) host_->volume().wheel(delta);
}

bool CZemyoMusicDlg::closeWebPopup() { return slots_.closeWebPopup && slots_.closeWebPopup(); }

void CZemyoMusicDlg::releaseWebView() {
  // The catalogue goes whether or not it has made its view yet: none is made after this.
  if (!webArea_ || !webAreaFromSlots_) return;
  setWebWaitCursor(false);
  delete std::exchange(webArea_, nullptr);
  webAreaFromSlots_ = false;
}
