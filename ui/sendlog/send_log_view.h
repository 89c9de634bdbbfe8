#pragma once
// The part of a send-log dialog that shows how the upload goes: three lines of text and a
// percentage, before, while and after sending. While sending it polls the upload on a timer
// (the upload reports nothing by itself); the timer runs only then.
#include <QTimer>
#include <QWidget>
#include <functional>

class UploadManager;

class SendLogView : public QWidget {
  Q_OBJECT
public:
  enum class Phase { Ready, Sending, Succeeded, Failed };
  static constexpr int kPollMs = 100;

  // `startUpload` starts the upload on `manager` and returns its start result (0 = started).
  SendLogView(UploadManager& manager, std::function<int()> startUpload, QWidget* parent = nullptr);

  // Starts sending unless an upload is under way. A start that fails shows the failure view.
  void send();
  Phase phase() const { return phase_; }
  // The three lines and the percentage as they are shown now.
  QStringList lines() const;
  QString percentText() const;
  // An optional line above the three (the monitor's "PC플레이어 비정상적으로 종료되었습니다.").
  void setHeadline(const QString& text);

signals:
  void finished(bool succeeded);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void poll();
  void end(bool succeeded);

  UploadManager& manager_;
  std::function<int()> startUpload_;
  QTimer timer_;
  Phase phase_ = Phase::Ready;
  int percent_ = 0;
  QString headline_;
};
