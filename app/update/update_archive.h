#pragma once
// Unpacking an update archive (ZIP) into a staging folder. Every entry is checked before anything
// is written: a name that is absolute, climbs out with "..", uses backslashes, or an entry that is
// a link or a device refuses the whole archive, so a hostile archive can never place a file
// outside the staging folder. Sizes are bounded by what was declared and by a ceiling, and each
// entry's checksum must match.
#include <cstdint>
#include <string>
#include <vector>

namespace update {

struct ArchiveLimits {
  size_t maxEntries = 10000;
  std::uint64_t maxTotalBytes = std::uint64_t{1} << 30;  // unpacked, all entries together
  size_t maxNameBytes = 1024;
};

enum class ArchiveStatus {
  Ok,
  CannotOpen,   // not a ZIP archive (or a truncated one)
  UnsafeEntry,  // absolute path, "..", link, device: the archive is refused whole
  TooLarge,     // more entries or bytes than the limits
  Damaged,      // an entry does not unpack to its declared size and checksum
  CannotWrite,  // the staging folder refused a file
};

struct ArchiveResult {
  ArchiveStatus status = ArchiveStatus::Ok;
  std::string entry;               // the entry that stopped the unpacking
  std::vector<std::string> files;  // relative paths of the files written (status Ok)
  bool ok() const { return status == ArchiveStatus::Ok; }
};

const char* archiveStatusName(ArchiveStatus status);

// Why an entry name is unsafe, or nullptr when it is a plain relative path.
const char* unsafeEntryName(const std::string& name);

// Unpacks `zipPath` into `stagingDir` (an existing, empty folder that this process made).
ArchiveResult extractArchive(const std::string& zipPath, const std::string& stagingDir,
                             const ArchiveLimits& limits = {});

}  // namespace update
