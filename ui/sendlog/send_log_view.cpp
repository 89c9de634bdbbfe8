/*
 * Runs one log upload and shows how it goes. send() calls the supplied start function, then
 * switches to Sending and starts the poll timer. Each poll reads the manager's state and progress
 * and calls end() on an outcome. end() stops the timer, fixes the phase, logs a suspicious answer,
 * repaints and emits finished. lines() and percentText() choose the text for the current phase,
 * and paintEvent draws it centred with the percentage below.
 */
#include "ui/sendlog/send_log_view.h"

#include <QPainter>

#include "net/upload_manager.h"
#include "ui/dialogs/look.h"
#include "ui/sendlog/send_log_texts.h"
#include "vexil/log.h"

SendLogView::SendLogView(UploadManager& manager, std::function<int()> startUpload, QWidget* parent)
    : QWidget(parent), manager_(manager), startUpload_(std::move(startUpload)) {
  timer_.setInterval(kPollMs);
  connect(&timer_, &QTimer::timeout, this, &SendLogView::poll);
  setMinimumSize(300, 120);
}

void SendLogView::setHeadline(const QString& text) {
  headline_ = text;
  update();
}

void SendLogView::send() {
  // A second send while Sending, or while the manager is busy, does nothing, so the phase and the
  // timer stay as they are.
  if (phase_ == Phase::Sending || manager_.busy()) return;
  // Reset before each start, so a retry after a failure counts up from 0 %.
  percent_ = 0;
  if (startUpload_() != 0) {
    vexil::log("StartDownload failure");
    // A failed start goes straight to Failed and emits finished, so the dialog can offer sending
    // again.
    end(false);
    return;
  }
  phase_ = Phase::Sending;
  timer_.start();
  update();
}

void SendLogView::poll() {
  manager_.CheckTimeout();
  const int state = manager_.state();
  percent_ = manager_.progress();
  // Below 100 % only a failure ends the sending; at 100 % the answer decides.
  if (percent_ < 100) {
    if (state == UploadManager::Failed) end(false);
  } else if (state == UploadManager::Succeeded || state == UploadManager::Failed) {
    // At 100 % with neither outcome yet, the timer keeps polling. For example, progress 100 with
    // Succeeded ends the upload with true.
    end(state != UploadManager::Failed);
  }
  update();
}

void SendLogView::end(bool succeeded) {
  timer_.stop();
  phase_ = succeeded ? Phase::Succeeded : Phase::Failed;
  if (succeeded) {
    // The view shows exactly 100 on success, whatever the last poll read.
    percent_ = 100;
    const std::string answer = manager_.answerText();
    // An answer that does not look right is only logged, and the phase stays Succeeded.
    if (!net::uploadAnswerLooksRight(answer)) vexil::log("SendLog::error response[%s]", answer.c_str());
  }
  update();
  emit finished(succeeded);
}

QStringList SendLogView::lines() const {
  // Ready and Sending both show the before-sending texts; only the two end phases switch texts.
  const char* const* texts = phase_ == Phase::Succeeded ? send_log_texts::kSucceeded
                             : phase_ == Phase::Failed  ? send_log_texts::kFailed
                                                        : send_log_texts::kBefore;
  QStringList out;
  // With a headline the list has four entries, otherwise three.
  if (!headline_.isEmpty()) out << headline_;
  for (int i = 0; i < 3; ++i) out << QString::fromUtf8(texts[i]);
  return out;
}

QString SendLogView::percentText() const { return QString::number(percent_) + "%"; }

void SendLogView::paintEvent(QPaintEvent*) {
  // Drawn on the dialog's own body, in the player's colours.
  QPainter p(this);
  const auto& c = look::colours();
  p.setFont(look::regular());
  const QStringList texts = lines();
  // Each line box is the font height plus 6 pixels, and the first one starts 8 pixels down.
  const int lineHeight = p.fontMetrics().height() + 6;
  int y = 8;
  for (int i = 0; i < texts.size(); ++i) {
    const bool headline = !headline_.isEmpty() && i == 0;
    // The headline uses the danger colour, and the first of the three texts uses the normal text
    // colour. The rest are dimmed. For example, with a headline, indices 0, 1, 2 and 3 get danger,
    // text, dim and dim.
    p.setPen(headline ? c.danger : (i == 0 || (!headline_.isEmpty() && i == 1) ? c.text : c.textDim));
    p.drawText(QRect(0, y, width(), lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, texts[i]);
    y += lineHeight;
  }
  p.setFont(look::font(23, 700));
  p.setPen(c.accent);
  // The percentage sits 6 pixels below the last line, in a 34-pixel box and a larger bold font.
  p.drawText(QRect(0, y + 6, width(), 34), Qt::AlignHCenter | Qt::AlignVCenter, percentText());
}
