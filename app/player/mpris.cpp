/*
 * Puts the player on the session D-Bus as an MPRIS 2 object with two adaptors, the root interface
 * and the Player interface. The adaptors answer property reads from the service's stored state and
 * turn method calls into the window's action callbacks. The window pushes state through setState,
 * which announces only the properties that changed, and through announceSeek. Registration happens
 * once in the constructor; when it fails the service still works locally but sends nothing.
 */
#include "app/player/mpris.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>

#include "vexil/log.h"

namespace player {
namespace {

// Both the object registration and every signal use this path, so they must stay equal.
constexpr const char* kPath = "/org/mpris/MediaPlayer2";

class RootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ canQuit)
  Q_PROPERTY(bool CanRaise READ canRaise)
  Q_PROPERTY(bool HasTrackList READ hasTrackList)
  Q_PROPERTY(QString Identity READ identity)
  Q_PROPERTY(QString DesktopEntry READ desktopEntry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ schemes)
  Q_PROPERTY(QStringList SupportedMimeTypes READ mimeTypes)
public:
  // The adaptor is a child of the service and reads state() on each call, so it holds no copy of
  // the state.
  RootAdaptor(MprisService* s) : QDBusAbstractAdaptor(s), s_(s) {}
  bool canQuit() const { return true; }
  bool canRaise() const { return true; }
  bool hasTrackList() const { return false; }
  QString identity() const { return QStringLiteral("제묘뮤직"); }
  QString desktopEntry() const { return QStringLiteral("zemyomusic"); }
  QStringList schemes() const { return {QStringLiteral("file")}; }
  QStringList mimeTypes() const {
    return {QStringLiteral("audio/mpeg"), QStringLiteral("audio/flac"), QStringLiteral("audio/ogg"),
            QStringLiteral("audio/x-wav")};
  }
public slots:
  void Raise() { call(s_->actions().raise); }
  void Quit() { call(s_->actions().quit); }

private:
  // An action left empty makes its D-Bus method do nothing instead of throwing
  // std::bad_function_call.
  static void call(const std::function<void()>& f) {
    if (f) f();
  }
  MprisService* s_;
};

// The Rate, MinimumRate and MaximumRate properties are all fixed at 1.0, and CanPause reads the
// same flag as CanPlay.
class PlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
  Q_PROPERTY(double Rate READ rate WRITE setRate)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(double Volume READ volume WRITE setVolume)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(double MinimumRate READ rate)
  Q_PROPERTY(double MaximumRate READ rate)
  Q_PROPERTY(bool CanGoNext READ canGoNext)
  Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
  Q_PROPERTY(bool CanPlay READ canPlay)
  Q_PROPERTY(bool CanPause READ canPlay)
  Q_PROPERTY(bool CanSeek READ canSeek)
  Q_PROPERTY(bool CanControl READ canControl)
public:
  PlayerAdaptor(MprisService* s) : QDBusAbstractAdaptor(s), s_(s) {}
  QString playbackStatus() const { return s_->state().status; }
  double rate() const { return 1.0; }
  // Writes to Rate are accepted and dropped, so the rate stays 1.0.
  void setRate(double) {}
  QVariantMap metadata() const { return s_->metadata(); }
  double volume() const { return s_->state().volume; }
  void setVolume(double v) {
    // Out-of-range requests are clamped before they reach the window: 1.4 becomes 1.0, and -0.2
    // becomes 0.0.
    if (s_->actions().setVolume) s_->actions().setVolume(std::clamp(v, 0.0, 1.0));
  }
  // This reads the last value stored by setPosition or announceSeek; no signal accompanies
  // ordinary progress.
  qlonglong position() const { return s_->state().positionUs; }
  bool canGoNext() const { return s_->state().canGoNext; }
  bool canGoPrevious() const { return s_->state().canGoPrevious; }
  bool canPlay() const { return s_->state().canPlay; }
  bool canSeek() const { return s_->state().canSeek; }
  bool canControl() const { return true; }

signals:
  void Seeked(qlonglong position);

public slots:
  void Next() { call(s_->actions().next); }
  void Previous() { call(s_->actions().previous); }
  void Pause() { call(s_->actions().pause); }
  void PlayPause() { call(s_->actions().playPause); }
  void Stop() { call(s_->actions().stop); }
  void Play() { call(s_->actions().play); }
  // The offset is relative and is passed on unchecked; the window's seek action must handle
  // offsets past either end.
  void Seek(qlonglong offset) {
    if (s_->actions().seek) s_->actions().seek(offset);
  }
  // Positions outside 0..lengthUs are refused as well. With a length of 180,000,000 µs, a request
  // for 200,000,000 is dropped.
  void SetPosition(const QDBusObjectPath& track, qlonglong position) {
    // Requests for another song than the current one are ignored, as the interface asks.
    if (track.path() != s_->state().trackId || position < 0 || position > s_->state().lengthUs) return;
    if (s_->actions().setPosition) s_->actions().setPosition(position);
  }
  void OpenUri(const QString&) {}

private:
  static void call(const std::function<void()>& f) {
    if (f) f();
  }
  MprisService* s_;
};

}  // namespace

// Registration runs in three steps: object, then service name, then the registered_ flag. Each
// failure logs, leaves registered_ false and returns early.
MprisService::MprisService(MprisActions actions, QObject* parent) : QObject(parent), actions_(std::move(actions)) {
  // The adaptors are parented to the service, so they are deleted with it. They exist even when
  // registration below fails.
  new RootAdaptor(this);
  new PlayerAdaptor(this);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    vexil::log("MprisService no session bus: media keys are not available");
    return;
  }
  if (!bus.registerObject(QString::fromLatin1(kPath), this)) {
    vexil::log("MprisService cannot register %s", kPath);
    return;
  }
  if (!bus.registerService(QString::fromLatin1(kServiceName))) {
    vexil::log("MprisService cannot own %s", kServiceName);
    // Losing the name leaves no half-registered object path behind.
    bus.unregisterObject(QString::fromLatin1(kPath));
    return;
  }
  registered_ = true;
}

// Only a complete registration is undone here; a partial one was already undone in the
// constructor.
MprisService::~MprisService() {
  if (!registered_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterService(QString::fromLatin1(kServiceName));
  bus.unregisterObject(QString::fromLatin1(kPath));
}

QVariantMap MprisService::metadata() const {
  QVariantMap m;
  // An empty trackId means no song, and clients receive an empty map.
  if (state_.trackId.isEmpty()) return m;
  m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(state_.trackId)));
  // A length of zero is left out, not sent as 0. The artist goes out as a one-entry string list,
  // because MPRIS defines xesam:artist as a list.
  if (state_.lengthUs > 0) m.insert(QStringLiteral("mpris:length"), state_.lengthUs);
  m.insert(QStringLiteral("xesam:title"), state_.title);
  if (!state_.artist.isEmpty()) m.insert(QStringLiteral("xesam:artist"), QStringList{state_.artist});
  if (!state_.album.isEmpty()) m.insert(QStringLiteral("xesam:album"), state_.album);
  if (!state_.artUrl.isEmpty()) m.insert(QStringLiteral("mpris:artUrl"), state_.artUrl);
  return m;
}

// Each field is compared with the old state before it is overwritten. If only the volume goes from
// 0.5 to 0.6, the signal carries just Volume. positionUs is never compared, so a position-only
// change sends nothing.
void MprisService::setState(const MprisState& next) {
  QVariantMap changed;
  if (next.status != state_.status) changed.insert(QStringLiteral("PlaybackStatus"), next.status);
  const bool metaChanged = next.trackId != state_.trackId || next.title != state_.title ||
                           next.artist != state_.artist || next.album != state_.album ||
                           next.artUrl != state_.artUrl || next.lengthUs != state_.lengthUs;
  if (next.volume != state_.volume) changed.insert(QStringLiteral("Volume"), next.volume);
  if (next.canGoNext != state_.canGoNext) changed.insert(QStringLiteral("CanGoNext"), next.canGoNext);
  if (next.canGoPrevious != state_.canGoPrevious) changed.insert(QStringLiteral("CanGoPrevious"), next.canGoPrevious);
  // CanPause reads canPlay, so both names are announced together.
  if (next.canPlay != state_.canPlay) {
    changed.insert(QStringLiteral("CanPlay"), next.canPlay);
    changed.insert(QStringLiteral("CanPause"), next.canPlay);
  }
  if (next.canSeek != state_.canSeek) changed.insert(QStringLiteral("CanSeek"), next.canSeek);
  // The state is stored even when unregistered, and before metadata() runs, because metadata()
  // reads state_.
  state_ = next;
  if (metaChanged) changed.insert(QStringLiteral("Metadata"), metadata());
  // With nothing changed, or with no bus, no signal goes out.
  if (!registered_ || changed.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                   QStringLiteral("PropertiesChanged"));
  // This follows the standard PropertiesChanged signature: interface name, changed values, and an
  // empty list of invalidated names.
  signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
  QDBusConnection::sessionBus().send(signal);
}

// The position is stored before the check, so a later Position read agrees with the Seeked value
// in microseconds even without a bus.
void MprisService::announceSeek(qint64 positionUs) {
  state_.positionUs = positionUs;
  if (!registered_) return;
  QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath), QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                                   QStringLiteral("Seeked"));
  signal << qlonglong(positionUs);
  QDBusConnection::sessionBus().send(signal);
}

}  // namespace player

#include "mpris.moc"
