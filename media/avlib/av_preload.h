#pragma once
// Starting and ending the load of FFmpeg ahead of its first use, for callers that never call it
// themselves (the window, the engine's shutdown). The table itself is in av_runtime.h.
#include <string>

namespace media::avlib {

// Starts loading on a short-lived thread of its own, so a later first play does not wait for the
// libraries. Does nothing when loading started already. The thread is joined by finishPreload(),
// and at the latest when the process ends.
void preload();
// Waits for the preload thread, if one was started. The engine's shutdown calls it, so no thread
// of the engine outlives it.
void finishPreload();
// Why loading failed; empty while it has not failed.
std::string loadError();

}  // namespace media::avlib
