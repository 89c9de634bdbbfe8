#pragma once
// The send-log dialogs: the player's (CSendLogDlg, from its menu) and, on the same base, the
// monitor's after an abnormal end. The player's dialog frame around a SendLogView, with a send
// and a close button below it and the frame's close button above.
// Their initialisation and commands are recorded where every dialog of the frame records them
// (CDialogFrame::setActionRecorder).
#include <functional>
#include <string>

#include "ui/dialogs/dialog_frame.h"

class QAbstractButton;
class SendLogView;
class UploadManager;

class SendLogDialog : public CDialogFrame {
  Q_OBJECT
 public:
  enum Command { kCloseTop = 10001, kSend = 10005, kCloseBottom = 10006 };

  // `startUpload` starts the upload on `manager` (0 = started). `logName` names the dialog in the
  // recorded actions.
  SendLogDialog(const char* logName, UploadManager& manager, std::function<int()> startUpload,
                QWidget* parent = nullptr);

  SendLogView* view() const { return view_; }
  QAbstractButton* sendButton() const { return okButton(); }
  QAbstractButton* closeBottomButton() const { return cancelButton(); }
  // The dialog's commands by their own numbers.
  virtual void OnCommand(int command);

 protected:
  // The frame's buttons: OK sends, cancel and the cross close.
  void onCommand(int frameCommand) override;

 private:
  SendLogView* view_ = nullptr;
};

class CSendLogDlg : public SendLogDialog {
  Q_OBJECT
 public:
  CSendLogDlg(const std::string& logPath, UploadManager& manager, QWidget* parent = nullptr);
};
