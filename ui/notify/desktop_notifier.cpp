/*
 * Sends each notification as an asynchronous Notify call on the session bus and reacts to the
 * answer when it arrives. The returned id becomes the replaces-id of the next call, so each
 * notification takes the place of the last one. pending_ counts the calls still awaiting an
 * answer, and answered reports every outcome, including a missing bus.
 */
#include "ui/notify/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "vexil/log.h"

namespace {
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kCallTimeoutMs = 3000;  // a service that hangs must not pile up calls for long
}  // namespace

DesktopNotifier::DesktopNotifier(QObject* parent) : QObject(parent) {}

void DesktopNotifier::notify(const QString& summary, const QString& body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    if (!failureLogged_) vexil::log("DesktopNotifier::notify no session bus, skipped");
    failureLogged_ = true;
    emit answered(false);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
  // Notify takes, in order: the application name, the id to replace (0 asks for a new one), the
  // icon name, summary, body, actions, hints and the expiry in ms.
  call << QStringLiteral("Zemyo Music") << lastId_ << QStringLiteral("audio-x-generic") << summary << body
       << QStringList() << QVariantMap{{QStringLiteral("category"), QStringLiteral("x-zemyo.nowplaying")}}
       << kExpireMs;
  ++pending_;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    --pending_;
    QDBusPendingReply<uint> reply = *w;
    w->deleteLater();
    if (reply.isError()) {
      if (!failureLogged_)
        vexil::log("DesktopNotifier::notify skipped: %s", reply.error().name().toStdString().c_str());
      failureLogged_ = true;
      emit answered(false);
      return;
    }
    // A success re-arms logging, so the first failure after a working call is logged again.
    failureLogged_ = false;
    lastId_ = reply.value();
    emit answered(true);
  });
}
