#pragma once
// A page nobody sees does no work. While its view is hidden (the player in the tray, or in a
// compact mode without the catalogue) the page is frozen at once: no script, no timers, no
// rendering. After `discardAfter` hidden it is discarded: the renderer gives its memory back and
// the page is loaded again when the view shows. Script calls the player makes meanwhile wait
// and run, in order, once the page is back (after its reload, when it was discarded).
//
// The view tells it when it is hidden and shown (after the engine has seen the change); all on
// the GUI thread.
#include <QBasicTimer>
#include <QObject>
#include <QPointer>
#include <QWebEnginePage>
#include <chrono>
#include <deque>
#include <functional>

namespace ui::web {

class PageParking : public QObject {
 public:
  static constexpr std::chrono::milliseconds kDiscardAfter{std::chrono::minutes(2)};
  // Calls kept while parked; older ones beyond this are dropped (and logged).
  static constexpr std::size_t kMaxWaitingCalls = 32;

  PageParking(QWebEnginePage* page, QObject* parent);

  void setDiscardAfter(std::chrono::milliseconds after) { discardAfter_ = after; }
  void viewHidden();
  void viewShown();
  // Calls wait until the page's next load has finished (a new view's first page).
  void holdUntilLoaded() { reloading_ = true; }
  // True while calls must wait (parked, or reloading after a discard).
  bool parked() const;
  // Runs `call` now when the page is awake, else keeps it for the wake-up.
  void run(std::function<void()> call);

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  void flush();

  QPointer<QWebEnginePage> page_;
  std::chrono::milliseconds discardAfter_ = kDiscardAfter;
  QBasicTimer discardTimer_;
  QWebEnginePage::LifecycleState state_ = QWebEnginePage::LifecycleState::Active;
  bool reloading_ = false;  // the page is loading anew (after a discard, or its first page)
  std::deque<std::function<void()>> waiting_;
};

}  // namespace ui::web
