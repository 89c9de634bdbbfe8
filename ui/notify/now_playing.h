#pragma once
// The now-playing announcement: the card in the corner of the screen for five seconds and, while
// the main window is hidden, the desktop's notification as well (unless the member turned that off).
#include <QObject>
#include <QPointer>
#include <cstdint>

#include "ui/notify/desktop_notifier.h"
#include "ui/notify/toast_notifier.h"

struct PlayItem;
class QWidget;

class NowPlayingAnnouncer : public QObject {
  Q_OBJECT
public:
  static constexpr int kDisplayMs = 5000;
  static constexpr int kStepMs = 30;
  explicit NowPlayingAnnouncer(QObject* parent = nullptr);
  // The open card goes with the announcer: it points at an item of the window's list.
  ~NowPlayingAnnouncer() override;

  // A song (music) or video started; shown when the setting ShowAlarm is on. The previous card
  // makes way for the new one.
  void announce(const PlayItem* item, bool music, QWidget* window);
  // The desk band's request: fades in beside the taskbar; nothing while the same item is shown.
  // True when a card was shown.
  bool announceBesideBand(const PlayItem* item, bool music, QWidget* window);

  ToastNotifier* current() const { return current_; }
  DesktopNotifier& desktop() { return desktop_; }

signals:
  // A card's button asks the main window for something (settings 0x469, information 0x48B).
  void postToWindow(std::uint32_t msg, std::uintptr_t wParam, const PlayItem* item);

private:
  ToastNotifier* showCard(const PlayItem* item, bool music, QWidget* window, int mode, bool besideBand);

  QPointer<ToastNotifier> current_;
  DesktopNotifier desktop_;
};
