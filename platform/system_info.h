#pragma once
#include <string>

namespace platform {

// The operating system's version as "major.minor" (the running kernel's).
std::string osVersion();

}  // namespace platform
