/*
 * Shows a frameless download window for one request. After the window first appears, OnInitDialog
 * checks the request through the batch, offering retries, then starts a timer whose ticks pull
 * progress texts and completion flags from the batch and repaint. Every button and checkbox goes
 * through OnCommand, and the folder change and the two after-download checkboxes write straight
 * into the global settings. runDownloadDialog builds the dialog over the shared download list and
 * clears that list afterwards.
 */
#include "ui/download/download_dlg.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

#include "download/download_texts.h"
#include "download/file_naming.h"
#include "platform/process.h"
#include "settings/global.h"
#include "store/cppsqlite3_db.h"
#include "ui/download/download_list_box.h"

namespace {
QString u(const char* text) { return QString::fromUtf8(text); }
constexpr int kListTop = 84;
constexpr int kListHeight = 34 * 8;
}  // namespace

// items_ keeps a reference to the caller's list, and the list box and the batch are built from
// that same list.
CDownloadDlg::CDownloadDlg(std::string request, std::vector<std::shared_ptr<DownloadItem>>& items,
                           DownloadDialogHooks hooks, DownloadManager& manager, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog),
      request_(std::move(request)),
      items_(items),
      hooks_(std::move(hooks)),
      batch_(items, manager) {
  setWindowTitle(u(download_texts::kWindowTitle));
  setFixedSize(kWidth, kHeight);
  // Each button routes its click to OnCommand with its own command, the same path the checkboxes
  // use.
  auto button = [&](const QString& text, int command, QRect where) {
    auto* b = new QPushButton(text, this);
    b->setGeometry(where);
    connect(b, &QPushButton::clicked, this, [this, command] { OnCommand(command); });
    return b;
  };
  close_ = button(u("×"), kClose, QRect(kWidth - 30, 10, 20, 20));
  close_->setFlat(true);
  list_ = new DownloadListBox(items_, this);
  list_->setGeometry(21, kListTop, DownloadListBox::kRowWidth, kListHeight);
  changeFolder_ = button(u("변경"), kChangeFolder, QRect(kWidth - 90, 404, 64, 26));
  changeName_ = button(u("변경"), kChangeFileName, QRect(kWidth - 90, 438, 64, 26));
  // The file-name and FAQ buttons show only when the matching hook is set.
  changeName_->setVisible(static_cast<bool>(hooks_.openFileNameSettings));
  closeAfter_ = new QCheckBox(u("창닫기"), this);
  closeAfter_->setGeometry(140, 528, 100, 20);
  openAfter_ = new QCheckBox(u("폴더열기"), this);
  openAfter_->setGeometry(250, 528, 100, 20);
  closeAfter_->setChecked(Global::instance().closeWindowAfterDN_);
  openAfter_->setChecked(Global::instance().openFolderAfterDN_);
  connect(closeAfter_, &QCheckBox::clicked, this, [this] { OnCommand(kCloseAfter); });
  connect(openAfter_, &QCheckBox::clicked, this, [this] { OnCommand(kOpenFolderAfter); });
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  progress_->setGeometry(140, 496, kWidth - 260, 8);
  faq_ = button(u("다운로드 FAQ >"), kFaq, QRect(kWidth - 140, 566, 120, 22));
  faq_->setFlat(true);
  faq_->setVisible(static_cast<bool>(hooks_.openFaq));
  download_ = button(u("다운로드"), kDownload, QRect(kWidth / 2 - 86 - 4, kHeight - 36 - 24, 86, 36));
  cancel_ = button(u("취소"), kCancel, QRect(kWidth / 2 + 4, kHeight - 36 - 24, 72, 36));
  timer_.setInterval(kTimerMs);
  connect(&timer_, &QTimer::timeout, this, &CDownloadDlg::onTimer);
}

CDownloadDlg::~CDownloadDlg() { timer_.stop(); }

void CDownloadDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Deferred with a zero timer so that the check, and any message box it raises, runs once the
  // dialog is on screen; initialised_ keeps a second show from repeating it.
  if (!initialised_) QTimer::singleShot(0, this, &CDownloadDlg::OnInitDialog);
}

// Uses the showMessage hook when there is one; otherwise a warning box whose retry button appears
// only when retry is asked for. Returns true only when that retry button was clicked.
bool CDownloadDlg::message(const std::string& text, bool retry) {
  if (hooks_.showMessage) return hooks_.showMessage(text, retry);
  QMessageBox box(QMessageBox::Warning, u("제묘뮤직"), QString::fromStdString(text), QMessageBox::NoButton, this);
  QPushButton* again = retry ? box.addButton(u(download_texts::kRetryButton), QMessageBox::AcceptRole) : nullptr;
  box.addButton(u("확인"), QMessageBox::RejectRole);
  box.exec();
  return again && box.clickedButton() == again;
}

void CDownloadDlg::OnInitDialog() {
  if (initialised_) return;
  initialised_ = true;
  if (hooks_.recordAction) hooks_.recordAction("CDownloadDlg::OnInitDialog", "");
  for (;;) {
    // Repeats the check while the member chooses to retry. The second test also ends the loop when
    // a hook answers true although no retry was offered. The list refreshes and the timer starts
    // whether or not the check passed.
    const auto r = batch_.check(request_);
    if (r.ok) break;
    // Only "unreachable" offers to ask again, up to the batch's limit.
    if (!message(r.message, r.offerRetry) || !r.offerRetry) break;
  }
  list_->itemsChanged();
  timer_.start();
}

void CDownloadDlg::OnCommand(int command) {
  // Every command is recorded as "<command>:0" when a recorder hook is set.
  if (hooks_.recordAction) hooks_.recordAction("CDownloadDlg::OnCommand", std::to_string(command) + ":0");
  auto& g = Global::instance();
  switch (command) {
    case kClose:
    case kCancel:
      timer_.stop();
      batch_.close();
      reject();
      break;
    case kChangeFolder: {
      const QString folder = QFileDialog::getExistingDirectory(this, u("경로 선택"), QString::fromStdString(g.downloadFolder_));
      // An empty result from a cancelled browser keeps the old folder; a chosen folder goes
      // straight into the global settings, and update() repaints the folder line.
      if (!folder.isEmpty()) g.downloadFolder_ = folder.toStdString();
      update();
      break;
    }
    case kChangeFileName:
      if (hooks_.openFileNameSettings) hooks_.openFileNameSettings();
      update();
      break;
    case kCloseAfter:
      // The click has already toggled the box; flipping the global flag and then setting the box
      // from it keeps the two equal.
      g.closeWindowAfterDN_ = !g.closeWindowAfterDN_;
      closeAfter_->setChecked(g.closeWindowAfterDN_);
      break;
    case kOpenFolderAfter:
      g.openFolderAfterDN_ = !g.openFolderAfterDN_;
      openAfter_->setChecked(g.openFolderAfterDN_);
      break;
    case kFaq:
      if (hooks_.openFaq) hooks_.openFaq();
      break;
    case kDownload:
      // Once the batch has finished, this button reads "닫기" (set in onTimer), so the same command
      // closes the dialog.
      if (batch_.finished()) {
        OnCommand(kClose);
        return;
      }
      download_->setEnabled(false);
      batch_.start();
      list_->viewport()->update();
      break;
    default:
      break;
  }
}

void CDownloadDlg::onTimer() {
  // Each tick copies the batch's texts and its overall percent (0 to 100, the bar's range) into
  // the dialog, and scrolls the list to the row the batch names, if any.
  const auto t = batch_.tick();
  countText_ = QString::fromStdString(t.countText);
  percentText_ = QString::fromStdString(t.percentText);
  progress_->setValue(t.overall);
  if (t.scrollToRow >= 0) list_->scrollToRow(t.scrollToRow);
  // On the tick that finishes the batch, the download button becomes a centred close button and
  // cancel hides. A failure is reported without a retry, and the folder opens through the hook or
  // otherwise through the desktop.
  if (t.finishedNow) {
    download_->setText(u("닫기"));
    download_->setGeometry(kWidth / 2 - 43, kHeight - 177, 86, 36);
    download_->show();
    download_->setEnabled(true);
    cancel_->hide();
    if (!t.failureMessage.empty()) message(t.failureMessage, false);
    if (t.openFolder) {
      const std::string folder = Global::instance().downloadFolder_;
      if (hooks_.openFolder) hooks_.openFolder(folder);
      else platform::openWithDesktop(folder);
    }
    // Closing is deferred so that reject() runs after this timer handler has returned.
    if (t.closeWindow) QTimer::singleShot(0, this, [this] { OnCommand(kClose); });
  }
  list_->viewport()->update();
  update();
}

void CDownloadDlg::mousePressEvent(QMouseEvent* event) {
  // Only a left press in the 40-pixel title band painted below starts a drag. The offset from the
  // window corner keeps the window under the cursor while it moves.
  dragging_ = event->position().y() < 40 && event->button() == Qt::LeftButton;
  dragFrom_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
  QDialog::mousePressEvent(event);
}

void CDownloadDlg::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - dragFrom_);
  QDialog::mouseMoveEvent(event);
}

void CDownloadDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.fillRect(QRect(0, 0, kWidth, 40), QColor(0, 150, 225));
  QFont title = font();
  title.setPixelSize(15);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(20, 0, kWidth - 60, 40), Qt::AlignVCenter | Qt::AlignLeft, u(download_texts::kWindowTitle));
  QFont normal = font();
  normal.setPixelSize(13);
  p.setFont(normal);
  p.setPen(QColor(99, 113, 125));
  p.fillRect(QRect(21, 52, DownloadListBox::kRowWidth, 32), QColor(245, 246, 248));
  p.drawText(QRect(21, 52, 60, 32), Qt::AlignCenter, u("번호"));
  p.drawText(QRect(21 + 60, 52, 358, 32), Qt::AlignVCenter | Qt::AlignLeft, u("곡정보"));
  p.drawText(QRect(21 + 418, 52, 140, 32), Qt::AlignCenter, u("다운로드"));

  const auto& g = Global::instance();
  auto label = [&](int y, const char* text, bool bold) {
    QFont f = normal;
    f.setBold(bold);
    p.setFont(f);
    p.setPen(QColor(39, 40, 45));
    p.drawText(QRect(21, y, 120, 26), Qt::AlignVCenter | Qt::AlignLeft, u(text));
  };
  label(374, "다운로드 설정", true);
  label(404, "파일 저장", false);
  label(438, "파일명", false);
  label(488, "다운로드 진행", false);
  label(524, "다운로드 완료 후", false);
  label(562, "유의사항", true);
  p.setFont(normal);
  p.setPen(QColor(99, 113, 125));
  // The folder path is cut with an ellipsis at 330 pixels so it fits its 340-pixel row.
  const QString folder = fontMetrics().elidedText(QString::fromStdString(g.downloadFolder_), Qt::ElideRight, 330);
  p.drawText(QRect(140, 404, 340, 26), Qt::AlignVCenter | Qt::AlignLeft, folder);
  // The example name is built from the current settings at each paint, so the update() after the
  // file-name hook shows the new naming.
  p.drawText(QRect(140, 438, 340, 26), Qt::AlignVCenter | Qt::AlignLeft,
             QString::fromStdString(exampleFileName(NamingOptions::fromSettings())));
  p.setPen(QColor(0, 150, 225));
  p.drawText(QRect(140, 466, 100, 24), Qt::AlignVCenter | Qt::AlignLeft, percentText_);
  p.setPen(QColor(99, 113, 125));
  p.drawText(QRect(140, 466, kWidth - 260, 24), Qt::AlignVCenter | Qt::AlignRight, countText_);
  p.drawText(QRect(21, 590, kWidth - 42, 40), Qt::AlignLeft | Qt::TextWordWrap, u(download_texts::kNote));
}

// Runs the dialog modally over the program's download list, and clears that list once the dialog
// closes, however it was closed.
void runDownloadDialog(QWidget* parent, const std::string& request, DownloadDialogHooks hooks) {
  CDownloadDlg dialog(request, CppSQLite3DB::instance().downloadList_, std::move(hooks), DownloadManager::instance(),
                      parent);
  dialog.exec();
  CppSQLite3DB::instance().clearDownloadList();
}
