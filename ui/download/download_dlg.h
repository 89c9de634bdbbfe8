#pragma once
// The download window: asks the service which of the page's songs may be downloaded, lists them,
// and on "다운로드" saves them one after another into the download folder.
//
// Entry point for the main window (the page's "download" bridge command):
//   runDownloadDialog(parent, request, hooks);
// where request is the page's text "songId^bitRate;songId^bitRate;...". It runs the window
// modally and returns when it is closed.
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "download/download_batch.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class DownloadListBox;

struct DownloadDialogHooks {
  // "파일명 변경": the settings dialog on its download page, modally. Empty: the button is hidden.
  std::function<void()> openFileNameSettings;
  // "다운로드 FAQ >": the main web view's script call with "218" and "8". Empty: hidden.
  std::function<void()> openFaq;
  // Records a handler in the monitor channel's ring of recent actions.
  std::function<void(const std::string& operation, const std::string& detail)> recordAction;
  // Shows a message; with `retry` the message offers "재요청" and the result tells whether the
  // member chose it. Empty: a message box.
  std::function<bool(const std::string& text, bool retry)> showMessage;
  // Opens the folder for the member. Empty: the desktop's file manager.
  std::function<void(const std::string& folder)> openFolder;
};

class CDownloadDlg : public QDialog {
  Q_OBJECT
public:
  enum Command {
    kClose = 10001,
    kChangeFolder = 10002,
    kChangeFileName = 10003,
    kCloseAfter = 10004,
    kOpenFolderAfter = 10005,
    kProgress = 10006,
    kFaq = 10007,
    kDownload = 10008,
    kCancel = 10009,
    kList = 10010,
  };
  static constexpr int kWidth = 600;
  static constexpr int kHeight = 689;
  static constexpr int kTimerMs = 200;

  // `items` is the list the window fills (the store's download list in the player).
  CDownloadDlg(std::string request, std::vector<std::shared_ptr<DownloadItem>>& items, DownloadDialogHooks hooks = {},
               DownloadManager& manager = DownloadManager::instance(), QWidget* parent = nullptr);
  ~CDownloadDlg() override;

  // The check and the timer; called once the window is about to show.
  void OnInitDialog();
  void OnCommand(int command);

  DownloadBatch& batch() { return batch_; }
  DownloadListBox* list() const { return list_; }
  QPushButton* downloadButton() const { return download_; }
  QPushButton* cancelButton() const { return cancel_; }
  QString percentText() const { return percentText_; }
  QString countText() const { return countText_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void onTimer();
  bool message(const std::string& text, bool retry);

  std::string request_;
  std::vector<std::shared_ptr<DownloadItem>>& items_;
  DownloadDialogHooks hooks_;
  DownloadBatch batch_;
  QTimer timer_;
  bool initialised_ = false;
  QString countText_ = "(0/0)";
  QString percentText_ = "0%";
  QPoint dragFrom_;
  bool dragging_ = false;

  DownloadListBox* list_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* changeFolder_ = nullptr;
  QPushButton* changeName_ = nullptr;
  QCheckBox* closeAfter_ = nullptr;
  QCheckBox* openAfter_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* faq_ = nullptr;
  QPushButton* download_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

void runDownloadDialog(QWidget* parent, const std::string& request, DownloadDialogHooks hooks = {});
