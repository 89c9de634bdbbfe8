#pragma once
// Every executable carries its version in an ELF section of its own (".zemyo_version"), so the
// updater and the tool can read a program's version from its file without running it.
#include <string>

namespace platform {

// The version text stored in the file's ".zemyo_version" section, or empty when the file is not
// an ELF file or has no such section.
std::string readFileVersion(const std::string& path);

}  // namespace platform
