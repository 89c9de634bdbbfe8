#pragma once
// Notices: small dark boxes in the lower right corner of the main window ("다음 재생할 곡이 없습니다."
// and the like). They stack upwards and vanish after three seconds. A notice of the same kind as
// the newest one is not shown again while that one lives, except kind 99 (notices that may repeat).
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <mutex>
#include <vector>

class CInnerToast : public QWidget {
  Q_OBJECT
public:
  static constexpr int kWidth = 280, kHeight = 60;
  static constexpr int kLifetimeMs = 3000;  // a countdown of 60 in steps of 2 every 100 ms
  static constexpr int kCloseCommand = 10009;

  CInnerToast(QWidget* host, int kind, int index, const QString& first, const QString& second, bool boldSecond);
  int kind() const { return kind_; }
  int index() const { return index_; }
  QString firstLine() const { return first_; }
  QString secondLine() const { return second_; }
  // Starts the three seconds and shows it.
  void start();
  void closeByButton();

signals:
  void finished(CInnerToast* self, bool byButton);

protected:
  void paintEvent(QPaintEvent*) override;
  void timerEvent(QTimerEvent*) override;

private:
  int kind_, index_;
  QString first_, second_;
  bool boldSecond_;
  int timer_ = 0;
};

// The process-wide notice list. showNotice may be called from any thread; the notices themselves
// live on the main window's thread.
class NoticeBoard : public QObject {
  Q_OBJECT
public:
  static constexpr int kAlwaysShow = 99;
  static NoticeBoard& instance();

  // The window the notices appear in (the main window); its client area places them.
  void setHost(QWidget* host);
  void showNotice(int kind, const QString& first, const QString& second = {}, bool boldSecond = false);
  // The host's client rectangle (in its own coordinates) whenever it changes.
  void repositionNotices(const QRect& client);

  // For the window and tests: the living notices, oldest first.
  std::vector<CInnerToast*> notices() const;
  int stackCount() const;
  // Removes every notice at once (the window is going away).
  void clearAll();

private:
  NoticeBoard() = default;
  void showOnOwnThread(int kind, const QString& first, const QString& second, bool boldSecond);
  void place(CInnerToast* t) const;
  void onFinished(CInnerToast* t, bool byButton);

  mutable std::mutex mutex_;  // guards the fields below
  QPointer<QWidget> host_;
  std::vector<CInnerToast*> notices_;
  CInnerToast* newest_ = nullptr;
  int count_ = 0;
  QRect client_;
};

// Shorthand for NoticeBoard::instance().showNotice.
void showNotice(int kind, const QString& first, const QString& second = {}, bool boldSecond = false);
