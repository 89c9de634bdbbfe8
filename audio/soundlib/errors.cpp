/*
 * Keeps the last error code per thread, starting at kOk.
 */
#include "audio/soundlib/errors.h"

namespace soundlib {
namespace {
thread_local int tlsError = kOk;
}
void setError(int code) { tlsError = code; }
int lastError() { return tlsError; }
}  // namespace soundlib
