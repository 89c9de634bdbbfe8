#include "ui/sendlog/send_log_view.h"

#include <QPainter>

#include "net/upload_manager.h"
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
  if (phase_ == Phase::Sending || manager_.busy()) return;
  percent_ = 0;
  if (startUpload_() != 0) {
    vexil::log("StartDownload failure");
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
    end(state != UploadManager::Failed);
  }
  update();
}

void SendLogView::end(bool succeeded) {
  timer_.stop();
  phase_ = succeeded ? Phase::Succeeded : Phase::Failed;
  if (succeeded) {
    percent_ = 100;
    const std::string answer = manager_.answerText();
    if (!net::uploadAnswerLooksRight(answer)) vexil::log("SendLog::error response[%s]", answer.c_str());
  }
  update();
  emit finished(succeeded);
}

QStringList SendLogView::lines() const {
  const char* const* texts = phase_ == Phase::Succeeded ? send_log_texts::kSucceeded
                             : phase_ == Phase::Failed  ? send_log_texts::kFailed
                                                        : send_log_texts::kBefore;
  QStringList out;
  if (!headline_.isEmpty()) out << headline_;
  for (int i = 0; i < 3; ++i) out << QString::fromUtf8(texts[i]);
  return out;
}

QString SendLogView::percentText() const { return QString::number(percent_) + "%"; }

void SendLogView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(255, 255, 255));
  const QStringList texts = lines();
  const int lineHeight = fontMetrics().height() + 6;
  int y = 16;
  for (int i = 0; i < texts.size(); ++i) {
    const bool headline = !headline_.isEmpty() && i == 0;
    p.setPen(headline ? QColor(255, 91, 98) : QColor(39, 40, 45));
    p.drawText(QRect(0, y, width(), lineHeight), Qt::AlignHCenter | Qt::AlignVCenter, texts[i]);
    y += lineHeight;
  }
  QFont big = font();
  big.setPixelSize(23);
  big.setBold(true);
  p.setFont(big);
  p.setPen(QColor(0, 150, 225));
  p.drawText(QRect(0, y + 4, width(), 34), Qt::AlignHCenter | Qt::AlignVCenter, percentText());
}
