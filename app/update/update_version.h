#pragma once
// Version texts of the update check: up to four dot-separated decimal numbers.
#include <string>

namespace update {

// True when `announced` is newer than `installed`: both are split at "." into at most four
// numbers (missing parts are 0, each part read as a decimal number up to its first non-digit),
// and the first differing part decides.
bool isNewerVersion(const std::string& announced, const std::string& installed);

}  // namespace update
