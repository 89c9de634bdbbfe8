#pragma once
// The updater's dialog: the new version, its date and release notes, a progress bar, and the
// update and cancel buttons. States: 1 waiting for the member, 2 downloading, 3 installing. The
// download and installation run on a thread of their own; the dialog hears of progress through
// queued calls and never waits on the network.
#include <QString>
#include <memory>
#include <thread>

#include "app/update/update_answer.h"
#include "app/update/update_job.h"
#include "ui/dialogs/dialog_frame.h"
#include "upgrade/upgrade_run.h"

class QPlainTextEdit;
class QProgressBar;
class QLabel;

class CZemyoMusicUpgradeDlg : public CDialogFrame {
  Q_OBJECT
 public:
  enum State { Waiting = 1, Downloading = 2, Installing = 3 };

  CZemyoMusicUpgradeDlg(const update::UpdateAnswer& answer, upgrade::UpgradeTarget target,
                        std::vector<update::TrustedKey> keys, QWidget* parent = nullptr);
  ~CZemyoMusicUpgradeDlg() override;

  // For automated checks: press update as soon as the dialog shows, and let every message close
  // itself.
  void setUnattended(bool on) { unattended_ = on; }
  State state() const { return state_; }
  int progress() const;
  // The outcome of the last run (Installed until one failed).
  update::UpdateOutcome outcome() const { return outcome_; }

  // A message for the member (also logged and written to standard output for whoever started the
  // updater). `secondButton` adds a second choice; true when the member chose it.
  bool tell(const QString& text, const QString& secondButton = {});

 protected:
  void onCommand(int command) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void startUpdate();
  void finished(update::UpdateOutcome outcome, const QString& detail);
  void endWithPlayer(bool restart);
  QString downloadPage() const;

  update::UpdateAnswer answer_;
  upgrade::UpgradeTarget target_;
  std::vector<update::TrustedKey> keys_;
  State state_ = Waiting;
  update::UpdateOutcome outcome_ = update::UpdateOutcome::Installed;
  bool unattended_ = false;
  bool ending_ = false;
  QPlainTextEdit* notes_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QLabel* status_ = nullptr;
  // The worker: owned here, joined before the dialog goes.
  std::unique_ptr<update::UpdateJob> job_;
  std::thread worker_;
};
