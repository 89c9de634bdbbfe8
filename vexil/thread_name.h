#pragma once
// Names the calling thread (at most 15 characters are kept), so a profile or `top -H` shows who
// wakes. Every long-lived thread of the engine calls it first thing.
#include <pthread.h>

#include <string>

namespace vexil {

inline void setThreadName(const char* name) {
  std::string shortName(name);
  if (shortName.size() > 15) shortName.resize(15);
  pthread_setname_np(pthread_self(), shortName.c_str());
}

}  // namespace vexil
