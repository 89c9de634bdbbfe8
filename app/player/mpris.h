#pragma once
// The player on the desktop's media bus (MPRIS 2 over D-Bus, "org.mpris.MediaPlayer2.zemyomusic"):
// media keys, lock screens, panel applets and `playerctl` see what plays and drive the player.
// This takes the place of the taskbar's thumbnail buttons of other desktops. The window tells it
// the state (setState) and handles what it asks (the Actions); every call comes on the GUI thread.
// Without a session bus the player simply runs without it (available() false, logged once).
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

namespace player {

struct MprisState {
  QString status = QStringLiteral("Stopped");  // "Playing", "Paused", "Stopped"
  QString trackId;                             // a D-Bus object path naming the song
  QString title, artist, album, artUrl;
  qint64 lengthUs = 0;
  qint64 positionUs = 0;
  double volume = 0.5;  // 0.0 .. 1.0
  bool canGoNext = false, canGoPrevious = false, canPlay = false, canSeek = false;
};

struct MprisActions {
  std::function<void()> raise, quit, playPause, play, pause, stop, next, previous;
  std::function<void(qint64 offsetUs)> seek;
  std::function<void(qint64 positionUs)> setPosition;
  std::function<void(double volume)> setVolume;
};

class MprisService : public QObject {
  Q_OBJECT
public:
  static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.zemyomusic";
  explicit MprisService(MprisActions actions, QObject* parent = nullptr);
  ~MprisService() override;
  bool available() const { return registered_; }

  // Publishes the state; the properties that changed are announced to the bus.
  void setState(const MprisState& state);
  // Only the position moved (no signal: clients read Position when they need it).
  void setPosition(qint64 positionUs) { state_.positionUs = positionUs; }
  // The position jumped (a seek): announced with the Seeked signal.
  void announceSeek(qint64 positionUs);

  const MprisState& state() const { return state_; }
  const MprisActions& actions() const { return actions_; }
  QVariantMap metadata() const;

private:
  MprisActions actions_;
  MprisState state_;
  bool registered_ = false;
};

}  // namespace player
