/*
 * Reduces the kernel release from uname to its first two numbers, so "6.5.0-14-generic" gives
 * "6.5" and any unparsed part stays 0.
 */
#include "platform/system_info.h"

#include <sys/utsname.h>

#include <cstdio>

namespace platform {

std::string osVersion() {
  utsname u {};
  if (::uname(&u) != 0) return "0.0";
  long major = 0, minor = 0;
  std::sscanf(u.release, "%ld.%ld", &major, &minor);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%ld.%ld", major, minor);
  return buf;
}

}  // namespace platform
