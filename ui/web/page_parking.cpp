#include "ui/web/page_parking.h"

#include <QMetaObject>
#include <QTimerEvent>
#include <QWebEnginePage>

#include "vexil/log.h"

namespace ui::web {

using Lifecycle = QWebEnginePage::LifecycleState;

PageParking::PageParking(QWebEnginePage* page, QObject* parent) : QObject(parent), page_(page) {
  // The engine itself makes a page active again when its view shows: the waiting calls follow
  // that change, whoever made it. A discarded page loads anew first.
  connect(page, &QWebEnginePage::lifecycleStateChanged, this, [this](Lifecycle state) {
    const Lifecycle was = state_;
    state_ = state;
    if (state != Lifecycle::Active) return;
    if (was == Lifecycle::Discarded)
      reloading_ = true;
    else
      QMetaObject::invokeMethod(this, &PageParking::flush, Qt::QueuedConnection);
  });
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
    if (!reloading_) return;
    reloading_ = false;
    flush();
  });
}

bool PageParking::parked() const {
  return reloading_ || (page_ && page_->lifecycleState() != Lifecycle::Active);
}

void PageParking::viewHidden() {
  if (!page_ || page_->isVisible()) return;
  if (page_->lifecycleState() == Lifecycle::Active) page_->setLifecycleState(Lifecycle::Frozen);
  // One wake-up, long after: the hidden player sets no other timer for the page.
  discardTimer_.start(int(discardAfter_.count()), Qt::VeryCoarseTimer, this);
}

void PageParking::viewShown() {
  discardTimer_.stop();
  if (page_ && page_->lifecycleState() != Lifecycle::Active) page_->setLifecycleState(Lifecycle::Active);
}

void PageParking::timerEvent(QTimerEvent* event) {
  if (event->timerId() != discardTimer_.timerId()) return QObject::timerEvent(event);
  discardTimer_.stop();
  if (page_ && !page_->isVisible() && page_->lifecycleState() == Lifecycle::Frozen)
    page_->setLifecycleState(Lifecycle::Discarded);
}

void PageParking::run(std::function<void()> call) {
  if (!parked()) {
    call();
    return;
  }
  if (waiting_.size() == kMaxWaitingCalls) {
    vexil::log("PageParking: the page is parked, an older script call is dropped");
    waiting_.pop_front();
  }
  waiting_.push_back(std::move(call));
}

void PageParking::flush() {
  // A call may hide the view again (and park the page): the rest then waits once more.
  while (!waiting_.empty() && !parked()) {
    auto call = std::move(waiting_.front());
    waiting_.pop_front();
    call();
  }
}

}  // namespace ui::web
