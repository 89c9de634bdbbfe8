/*
 * A self-pipe turns termination signals into a single call of onQuit on the GUI thread.
 */
#include "app/player/unix_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {
// The static handler can't reach the object, so the pipe is shared here. -1 means no pipe is open.
int g_pipe[2] = {-1, -1};
}

UnixSignals::UnixSignals(std::function<void()> onQuit, QObject* parent) : QObject(parent), onQuit_(std::move(onQuit)) {
  // Without a pipe, no handlers are installed and signals keep their default action.
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char buf[16];
    // This drains every pending byte. The non-blocking read ends the loop once the pipe is empty.
    while (::read(g_pipe[0], buf, sizeof buf) > 0) {
    }
    if (quitting_) return;
    quitting_ = true;
    if (onQuit_) onQuit_();
  });
  struct sigaction sa {};
  sa.sa_handler = &UnixSignals::handler;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART lets system calls interrupted by a signal resume instead of failing.
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

UnixSignals::~UnixSignals() {
  // Shutdown is under way: from here a signal must not cut it short.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::signal(sig, SIG_IGN);
  if (g_pipe[0] >= 0) {
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
  }
}

void UnixSignals::handler(int) {
  // Only async-signal-safe work here: wake the GUI thread.
  const char c = 1;
  if (g_pipe[1] >= 0) (void)!::write(g_pipe[1], &c, 1);
}
