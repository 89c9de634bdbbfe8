#pragma once
// Quitting must not wait on the network: the blocking requests (httpPost, httpGet) of every thread
// can be cut off at once. While cut off, a request in flight ends as unreachable (520) within
// milliseconds — its sockets are shut down under it — and later requests fail without connecting,
// without retries or pauses. The engine host cuts them off when its network budget is spent and
// allows them again when it starts.
#include <chrono>

namespace net {

void cancelBlockingRequests();
void allowBlockingRequests();
bool blockingRequestsCancelled();

namespace blocking {
// The HTTP client's side: each socket a request opens is known while it is open, so a cut-off
// can shut it down. `openSocket` returns -1 (and opens nothing) once requests are cut off.
int openSocket(int family, int type, int protocol);
void closeSocket(int fd);
// The pause between attempts; false (at once) when requests are cut off meanwhile.
bool pause(std::chrono::milliseconds time);
}  // namespace blocking

}  // namespace net
