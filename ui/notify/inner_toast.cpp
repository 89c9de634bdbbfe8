/*
 * Draws the in-window notices and keeps the list they stack in. NoticeBoard creates each
 * CInnerToast as a hidden child of the host, places it by its index within the host's client
 * rectangle, and starts it. When its timer runs out or its button is pressed, the toast emits
 * finished. That call removes it from the list and decides where the next notice stacks. setHost
 * moves the board to the host's thread, so showNotice calls from other threads are queued onto
 * that thread.
 */
#include "ui/notify/inner_toast.h"

#include <QPainter>
#include <QThread>
#include <QTimerEvent>
#include <algorithm>

#include "ui/dialogs/look.h"

namespace {
constexpr int kNoticeAlpha = 229;
}  // namespace

CInnerToast::CInnerToast(QWidget* host, int kind, int index, const QString& first, const QString& second,
                         bool boldSecond)
    : QWidget(host), kind_(kind), index_(index), first_(first), second_(second), boldSecond_(boldSecond) {
  setAttribute(Qt::WA_DeleteOnClose);
  resize(kWidth, kHeight);
  auto* close = look::closeButton(this);
  close->move(kWidth - 30, 10);
  connect(close, &QAbstractButton::clicked, this, &CInnerToast::closeByButton);
  hide();
}

void CInnerToast::start() {
  if (first_.isEmpty()) return;  // created but never started, as an empty notice says nothing
  timer_ = startTimer(kLifetimeMs);
  show();
  raise();
}

void CInnerToast::closeByButton() {
  if (timer_) killTimer(timer_);
  timer_ = 0;
  emit finished(this, true);
  close();
}

void CInnerToast::timerEvent(QTimerEvent* e) {
  if (e->timerId() != timer_) return;
  // Qt timers repeat, so killing this one at its first tick makes the notice expire exactly once;
  // close then deletes it.
  killTimer(timer_);
  timer_ = 0;
  emit finished(this, false);
  close();
}

void CInnerToast::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor bg = look::colours().raised;
  bg.setAlpha(kNoticeAlpha);
  p.fillRect(rect(), bg);
  p.setPen(look::colours().text);
  p.setFont(look::regular());
  if (!second_.isEmpty()) {
    // Two lines sit at y 13 and y 30 in the 60 px box, and a single line is centred vertically.
    // The 30 px margins on each side keep the text clear of the close button at x 250.
    p.drawText(QRect(30, 13, width() - 60, 20), Qt::AlignCenter | Qt::TextSingleLine, first_);
    p.setFont(boldSecond_ ? look::bold() : look::regular());
    p.drawText(QRect(30, 30, width() - 60, 20), Qt::AlignCenter | Qt::TextSingleLine, second_);
  } else {
    p.drawText(rect().adjusted(30, 0, -30, 0), Qt::AlignCenter | Qt::TextSingleLine, first_);
  }
}

NoticeBoard& NoticeBoard::instance() {
  static NoticeBoard* board = new NoticeBoard;  // lives to the end of the process
  return *board;
}

void NoticeBoard::setHost(QWidget* host) {
  std::lock_guard lock(mutex_);
  host_ = host;
  if (host) {
    // Moving the board to the host's thread makes queued showNotice calls run there, where the
    // notice widgets are created.
    moveToThread(host->thread());
    client_ = host->rect();
  }
}

void NoticeBoard::showNotice(int kind, const QString& first, const QString& second, bool boldSecond) {
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(this, [=, this] { showOnOwnThread(kind, first, second, boldSecond); },
                              Qt::QueuedConnection);
    return;
  }
  showOnOwnThread(kind, first, second, boldSecond);
}

void NoticeBoard::showOnOwnThread(int kind, const QString& first, const QString& second, bool boldSecond) {
  // An empty notice says nothing; kept in the list it would block its kind for good.
  if (first.isEmpty()) return;
  std::unique_lock lock(mutex_);
  if (!host_) return;
  // Deduplication compares only with the newest notice, so a kind that is alive but not the newest
  // may appear again.
  if (newest_ && kind != kAlwaysShow && kind == newest_->kind()) return;
  // The index is count_ + 1, so a new notice stacks one slot above the newest one.
  auto* t = new CInnerToast(host_, kind, count_ + 1, first, second, boldSecond);
  count_ = t->index();
  notices_.push_back(t);
  newest_ = t;
  connect(t, &CInnerToast::finished, this, &NoticeBoard::onFinished);
  // Notices die with the window too; the list must not keep them.
  connect(t, &QObject::destroyed, this, [this, t] { onFinished(t, false); });
  place(t);
  lock.unlock();
  t->start();
}

void NoticeBoard::place(CInnerToast* t) const {
  // The 280 px notice ends 10 px short of the client's right edge.
  const int x = client_.right() + 1 - 290;
  const int bottom = client_.bottom() + 1;
  // With room, each slot sits 64 px above the last: 60 px of notice plus a 4 px gap. Index 1 has
  // its top at bottom − 113 and index 2 at bottom − 177. In a client 300 px high or less, all
  // notices share bottom − 70.
  const int y = client_.height() > 300 ? bottom - t->index() * 64 - 49 : bottom - 70;
  t->setGeometry(x, y, CInnerToast::kWidth, CInnerToast::kHeight);
}

void NoticeBoard::repositionNotices(const QRect& client) {
  std::lock_guard lock(mutex_);
  client_ = client;
  for (auto* t : notices_) place(t);
}

void NoticeBoard::onFinished(CInnerToast* t, bool byButton) {
  std::lock_guard lock(mutex_);
  auto it = std::find(notices_.begin(), notices_.end(), t);
  if (it == notices_.end()) return;
  const bool wasNewest = t == newest_;
  it = notices_.erase(it);
  if (!wasNewest) return;
  // Only closing the newest notice changes the stack. If it was closed by its button and older
  // notices remain, the one below becomes newest and the next notice reuses the freed slot.
  // Otherwise the stack restarts at index 1.
  if (byButton && it != notices_.begin()) {
    newest_ = *std::prev(it);
    count_ = newest_->index();
  } else {
    newest_ = nullptr;
    count_ = 0;
  }
}

std::vector<CInnerToast*> NoticeBoard::notices() const {
  std::lock_guard lock(mutex_);
  return notices_;
}

int NoticeBoard::stackCount() const {
  std::lock_guard lock(mutex_);
  return count_;
}

void NoticeBoard::clearAll() {
  std::vector<CInnerToast*> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(notices_);
    newest_ = nullptr;
    count_ = 0;
  }
  for (auto* t : all) {
    // Disconnecting first keeps finished and destroyed from calling onFinished for notices already
    // taken off the list; close then deletes each one.
    t->disconnect(this);
    t->close();
  }
}

void showNotice(int kind, const QString& first, const QString& second, bool boldSecond) {
  NoticeBoard::instance().showNotice(kind, first, second, boldSecond);
}
