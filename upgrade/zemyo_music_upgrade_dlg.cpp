/*
 * Runs the updater's dialog, which shows the offered version, its date and its release notes, then
 * downloads and installs the update when the member presses update. The constructor builds the
 * widgets, and onCommand and closeEvent turn the buttons and the window's close into startUpdate
 * or endWithPlayer. startUpdate hands the job to a worker thread. The worker reports progress and
 * its final outcome back to the GUI thread through queued calls guarded by a QPointer. Every path
 * ends in endWithPlayer, which may restart the player and then closes the dialog with
 * done(IDCANCEL).
 */
#include "upgrade/zemyo_music_upgrade_dlg.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <cstdio>

#include "app/update/update_install.h"
#include "app/update/update_texts.h"
#include "net/blocking_requests.h"
#include "platform/process.h"
#include "settings/global.h"
#include "ui/dialogs/look.h"
#include "ui/dialogs/message_dialogs.h"
#include "vexil/log.h"

namespace {

// Wraps the UTF-8 text constants from update::texts as QStrings.
QString q(const char* utf8) {
  return QString::fromUtf8(utf8);
}

}  // namespace

// The widgets sit at fixed offsets from the top of contentRect(): headline at +4, date at +32,
// notes at +58, status at +186, and the 6-pixel bar at +210.
CZemyoMusicUpgradeDlg::CZemyoMusicUpgradeDlg(const update::UpdateAnswer& answer,
                                             upgrade::UpgradeTarget target,
                                             std::vector<update::TrustedKey> keys, QWidget* parent)
    : CDialogFrame("CZemyoMusicUpgradeDlg", q(update::texts::kTitle), QSize(440, 330), parent),
      answer_(answer),
      target_(std::move(target)),
      keys_(std::move(keys)) {
  setWindowTitle(q(update::texts::kTitle));
  const QRect body = contentRect();
  auto* headline = look::label(QStringLiteral("새 버전 ") + QString::fromStdString(answer_.mainVersion) +
                                   QStringLiteral("이 나왔습니다."),
                               this, look::font(17, 700));
  headline->setGeometry(body.left(), body.top() + 4, body.width(), 26);
  if (!answer_.mainDate.empty()) {
    auto* date = look::label(QStringLiteral("배포일 ") + QString::fromStdString(answer_.mainDate), this,
                             look::regular(), true);
    date->setGeometry(body.left(), body.top() + 32, body.width(), 20);
  }
  // The release notes, as text (the service writes "&nbsp;" for blanks).
  notes_ = new QPlainTextEdit(this);
  notes_->setObjectName(QStringLiteral("UpdateViewer"));
  notes_->setReadOnly(true);
  notes_->setPlainText(QString::fromStdString(update::releaseNotesText(answer_.mainInfo)));
  notes_->setFont(look::regular());
  notes_->setGeometry(body.left(), body.top() + 58, body.width(), 120);
  const auto& c = look::colours();
  notes_->setStyleSheet(
      QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; padding: 4px; }")
          .arg(c.raised.name(), c.text.name(), c.frame.name()));

  status_ = look::label(QString(), this, look::regular(), true);
  status_->setGeometry(body.left(), body.top() + 186, body.width(), 20);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setGeometry(body.left(), body.top() + 210, body.width(), 6);
  bar_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                     "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                          .arg(c.raised.name(), c.accent.name()));
  // A forced update labels the second button as cancel, and cancelling it ends without restarting
  // the old player (see onCommand).
  setButtons(q(update::texts::kUpdate), q(answer_.forced ? update::texts::kCancel : update::texts::kLater));
}

CZemyoMusicUpgradeDlg::~CZemyoMusicUpgradeDlg() {
  // The job is cancelled first, and the blocking requests are cut off, so that join() does not
  // wait for the download to finish.
  if (job_) job_->cancel();
  // A download in flight ends at once when the blocking requests are cut off.
  if (worker_.joinable()) {
    net::cancelBlockingRequests();
    worker_.join();
  }
}

int CZemyoMusicUpgradeDlg::progress() const {
  return bar_->value();
}

void CZemyoMusicUpgradeDlg::showEvent(QShowEvent* event) {
  CDialogFrame::showEvent(event);
  // Posted with a zero delay, so the update starts only after the show has completed, and only
  // once, while still Waiting.
  if (unattended_ && state_ == Waiting) QTimer::singleShot(0, this, [this] { onCommand(kOkCommand); });
}

void CZemyoMusicUpgradeDlg::closeEvent(QCloseEvent* event) {
  // Closing the window is the cancel button.
  if (!ending_) {
    // The close is handled as a cancel instead. endWithPlayer sets ending_ before done() closes
    // the window, so that second close passes through here.
    event->ignore();
    onCommand(kCancelCommand);
    return;
  }
  CDialogFrame::closeEvent(event);
}

void CZemyoMusicUpgradeDlg::onCommand(int command) {
  record("OnCommand", std::to_string(command) + ":0");
  if (command == kOkCommand) {
    if (state_ == Waiting) startUpdate();
    return;
  }
  if (command == kCancelCommand || command == kCloseCommand) {
    // Cancel and close are ignored while Installing, so the file replacement is never interrupted.
    if (state_ == Installing) return;  // files are being replaced: that finishes first
    vexil::log("zemyomusicupgrade download canceled");
    if (job_) job_->cancel();
    // Only a non-forced update brings the old player back after a cancel.
    endWithPlayer(!answer_.forced);
    return;
  }
  CDialogFrame::onCommand(command);
}

QString CZemyoMusicUpgradeDlg::downloadPage() const {
  return QStringLiteral("https://") + QString::fromStdString(Global::instance().webHost_) +
         QStringLiteral("/pcplayer/download");
}

void CZemyoMusicUpgradeDlg::startUpdate() {
  // When the program folder cannot be written, nothing is downloaded. The member is offered the
  // download page instead, and the old player restarts.
  if (!update::programFolderWritable(target_.targetDir)) {
    // A package install: the package manager replaces the programs, not this user.
    vexil::log("zemyomusicupgrade %s is not writable: offering the download page", target_.targetDir.c_str());
    outcome_ = update::UpdateOutcome::NotWritable;
    if (tell(q(update::texts::kFolderNotWritable), q(update::texts::kOpenDownloadPage)))
      platform::openWebAddress(downloadPage().toStdString());
    endWithPlayer(true);
    return;
  }
  // Leaving Waiting and disabling OK before the thread starts makes any further OK a no-op in
  // onCommand.
  state_ = Downloading;
  okButton()->setEnabled(false);
  status_->setText(QStringLiteral("새 버전을 받고 있습니다..."));
  update::UpdateJobConfig config;
  config.archiveUrl = answer_.mainUrl;
  config.targetDir = target_.targetDir;
  config.keys = keys_;
  job_ = std::make_unique<update::UpdateJob>(config);
  // The queued lambdas outlive nothing. They check self first, so a dialog destroyed before they
  // run is not touched.
  QPointer<CZemyoMusicUpgradeDlg> self(this);
  job_->onProgress = [self](int value) {
    QMetaObject::invokeMethod(
        self.data(),
        [self, value] {
          if (!self) return;
          // Progress reaching 5 while Downloading switches the dialog to Installing and disables
          // cancel. For example, a report of 3 only moves the bar, while 5 or more changes the
          // state.
          if (value >= 5 && self->state_ == Downloading) {
            self->state_ = Installing;
            self->cancelButton()->setEnabled(false);
            self->status_->setText(QStringLiteral("새 버전을 설치하고 있습니다..."));
          }
          self->bar_->setValue(value);
        },
        Qt::QueuedConnection);
  };
  // The worker uses job_ through this. job_ and the thread are both owned here, and the destructor
  // joins the thread before either goes.
  worker_ = std::thread([this, self] {
    // If run() throws, the outcome stays InstallFailed and the exception text becomes the detail.
    update::UpdateOutcome outcome = update::UpdateOutcome::InstallFailed;
    QString detail;
    try {
      outcome = job_->run();
      detail = QString::fromStdString(job_->detail());
    } catch (const std::exception& e) {
      detail = QString::fromUtf8(e.what());
    }
    // The result is always delivered on the GUI thread, so finished() never runs on the worker.
    QMetaObject::invokeMethod(
        self.data(),
        [self, outcome, detail] {
          if (self) self->finished(outcome, detail);
        },
        Qt::QueuedConnection);
  });
}

void CZemyoMusicUpgradeDlg::finished(update::UpdateOutcome outcome, const QString& detail) {
  // The worker posts the result as its last step, so this join only waits for it to return.
  if (worker_.joinable()) worker_.join();
  outcome_ = outcome;
  if (outcome == update::UpdateOutcome::Cancelled) return;  // the cancel already ended the dialog
  if (outcome == update::UpdateOutcome::Installed) {
    bar_->setValue(100);
    vexil::log("zemyomusicupgrade upgrade complete");
    // Standard output tells whoever started the updater that the install succeeded.
    std::printf("zemyomusicupgrade installed\n");
    std::fflush(stdout);
    endWithPlayer(true);
    return;
  }
  vexil::log("zemyomusicupgrade update failed: %s (%s)", update::outcomeName(outcome),
             detail.toUtf8().constData());
  status_->setText(QString());
  // The failure message is modal, so the player restarts only after the member dismisses it.
  tell(q(update::outcomeText(outcome)));
  // A failed update never leaves the member without a player: the old one starts again.
  endWithPlayer(true);
}

// Logs the text and prints it on one line, with newlines turned into spaces. It then shows it
// modally, closing by itself in unattended mode, and returns true only when the second button was
// chosen.
bool CZemyoMusicUpgradeDlg::tell(const QString& text, const QString& secondButton) {
  vexil::log("%s", text.toUtf8().constData());
  std::printf("zemyomusicupgrade message: %s\n", QString(text).replace(u'\n', u' ').toUtf8().constData());
  std::fflush(stdout);
  CMessageDlg dlg(text, this, QStringLiteral("확인"), 380);
  if (!secondButton.isEmpty()) dlg.setSecondButton(secondButton);
  if (unattended_) dlg.setAutoClose(50);
  return dlg.exec() == CMessageDlg::kSecondButton;
}

void CZemyoMusicUpgradeDlg::endWithPlayer(bool restart) {
  // Guards against re-entry, including the closeEvent that done() triggers.
  if (ending_) return;
  ending_ = true;
  if (restart) {
    const std::string failure = upgrade::restartPlayer(target_);
    if (!failure.empty()) {
      // While the restart failure is shown, ending_ is false, so a close of the dialog during the
      // message goes through closeEvent as a cancel.
      ending_ = false;
      tell(QString::fromStdString(failure));
      ending_ = true;
    }
  }
  // Every ending, whether installed, cancelled or failed, closes with IDCANCEL; outcome() tells
  // them apart.
  done(IDCANCEL);
}
