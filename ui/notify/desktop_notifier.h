#pragma once
// The desktop's notification service (org.freedesktop.Notifications on the session bus). Each new
// notification replaces the previous one instead of stacking. Calls never wait: a missing or
// silent service is logged once and otherwise skipped.
#include <QObject>
#include <QString>

class DesktopNotifier : public QObject {
  Q_OBJECT
public:
  static constexpr int kExpireMs = 5000;
  explicit DesktopNotifier(QObject* parent = nullptr);

  void notify(const QString& summary, const QString& body);
  // The id the service gave the last notification (0 before any answer).
  uint lastId() const { return lastId_; }
  // Answers still awaited.
  int pending() const { return pending_; }

signals:
  void answered(bool ok);

private:
  uint lastId_ = 0;
  int pending_ = 0;
  bool failureLogged_ = false;
};
