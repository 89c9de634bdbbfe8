#pragma once
// The send-log dialogs: the player's (CSendLogDlg, from its menu) and, on the same base, the
// monitor's after an abnormal end. A SendLogView with a send and a close button.
//
// Entry point for the main window's menu: showSendLogDialog(parent, logPath, recorder) shows the
// "no log file" message when the log does not exist, else CSendLogDlg modally.
#include <QDialog>
#include <functional>
#include <string>

class QPushButton;
class SendLogView;
class UploadManager;

class SendLogDialog : public QDialog {
  Q_OBJECT
public:
  enum Command { kCloseTop = 10001, kSend = 10005, kCloseBottom = 10006 };

  // `startUpload` starts the upload on `manager` (0 = started).
  SendLogDialog(UploadManager& manager, std::function<int()> startUpload, QWidget* parent = nullptr);

  SendLogView* view() const { return view_; }
  QPushButton* sendButton() const { return send_; }
  QPushButton* closeButton() const { return close_; }
  // The dialog's commands by number, as its buttons send them.
  virtual void OnCommand(int command);

private:
  SendLogView* view_ = nullptr;
  QPushButton* send_ = nullptr;
  QPushButton* close_ = nullptr;
};

class CSendLogDlg : public SendLogDialog {
  Q_OBJECT
public:
  // Records a handler in the monitor channel's ring of recent actions ("CSendLogDlg::OnCommand",
  // "10005:0"); optional.
  using ActionRecorder = std::function<void(const std::string& operation, const std::string& detail)>;

  CSendLogDlg(const std::string& logPath, UploadManager& manager, QWidget* parent = nullptr,
              ActionRecorder recorder = {});
  void OnCommand(int command) override;

private:
  ActionRecorder recorder_;
};

void showSendLogDialog(QWidget* parent, const std::string& logPath, CSendLogDlg::ActionRecorder recorder = {});
