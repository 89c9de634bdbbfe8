// Unpacking update archives: hostile entries refuse the whole archive before anything is written,
// and nothing ever lands outside the staging folder.
#include "app/update/update_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "service/update_archives.h"
#include "support/temp_dir.h"
#include "update_fixtures.h"

namespace fs = std::filesystem;
using service::ZipEntry;
using update::ArchiveStatus;

namespace {

using updatetest::names;

struct Unpacked {
  update::ArchiveResult result;
  std::vector<std::string> outside;  // what appeared beside the staging folder
  std::vector<std::string> staged;
};

Unpacked unpack(const std::string& zipBytes, const update::ArchiveLimits& limits = {}) {
  testsupport::TempDir dir;
  // The archive sits in one folder; the staging folder is a sibling inside "work", so anything
  // escaping it shows up in "work".
  dir.write("archive.zip", zipBytes);
  fs::create_directories(dir.file("work/staging"));
  Unpacked u;
  u.result = update::extractArchive(dir.file("archive.zip"), dir.file("work/staging"), limits);
  for (const auto& p : names(dir.file("work")))
    if (p != "staging" && p.rfind("staging/", 0) != 0) u.outside.push_back(p);
  u.staged = names(dir.file("work/staging"));
  return u;
}

}  // namespace

TEST(UpdateArchive, UnpacksFilesFoldersAndPermissions) {
  const auto u = unpack(service::makeZip({{"zemyomusic", "#!/bin/sh\n", 0755},
                                          {"lib/", "", 0755},
                                          {"lib/data.txt", "hello", 0644},
                                          {"share/deep/notes.txt", "x", 0666}}));
  ASSERT_TRUE(u.result.ok()) << update::archiveStatusName(u.result.status) << " " << u.result.entry;
  EXPECT_EQ(u.result.files, (std::vector<std::string>{"zemyomusic", "lib/data.txt", "share/deep/notes.txt"}));
  EXPECT_EQ(u.staged, (std::vector<std::string>{"lib", "lib/data.txt", "share", "share/deep",
                                                "share/deep/notes.txt", "zemyomusic"}));
  EXPECT_TRUE(u.outside.empty());
}

TEST(UpdateArchive, ModesAreKeptWithoutWritableByOthersOrSetId) {
  testsupport::TempDir dir;
  dir.write("a.zip", service::makeZip({{"run", "x", 04777}, {"plain", "y", 0644}}));
  fs::create_directories(dir.file("s"));
  ASSERT_TRUE(update::extractArchive(dir.file("a.zip"), dir.file("s")).ok());
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("s/run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(::stat(dir.file("s/plain").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(UpdateArchive, HostileArchivesAreRefusedWholeAndWriteNothing) {
  const std::string ok = "fine";
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    ArchiveStatus expected;
  };
  const Case cases[] = {
      {"zip slip", {{"a.txt", ok}, {"../escaped", "bad"}}, ArchiveStatus::UnsafeEntry},
      {"zip slip deeper", {{"a.txt", ok}, {"sub/../../escaped", "bad"}}, ArchiveStatus::UnsafeEntry},
      {"absolute path", {{"a.txt", ok}, {"/tmp/zemyo-absolute-test", "bad"}}, ArchiveStatus::UnsafeEntry},
      {"backslash climb", {{"a.txt", ok}, {"..\\escaped", "bad"}}, ArchiveStatus::UnsafeEntry},
      {"drive letter", {{"C:evil", "bad"}}, ArchiveStatus::UnsafeEntry},
      {"dot part", {{"./a.txt", ok}}, ArchiveStatus::UnsafeEntry},
      {"link entry", {{"escape", "/tmp", 0777, true}, {"escape/x", "bad"}}, ArchiveStatus::UnsafeEntry},
      {"link to a sibling", {{"a.txt", ok}, {"b.txt", "a.txt", 0777, true}}, ArchiveStatus::UnsafeEntry},
      {"the same name twice", {{"a.txt", ok}, {"a.txt", "other"}}, ArchiveStatus::UnsafeEntry},
  };
  for (const auto& c : cases) {
    const auto u = unpack(service::makeZip(c.entries));
    EXPECT_EQ(u.result.status, c.expected) << c.what << ": " << u.result.entry;
    EXPECT_TRUE(u.outside.empty()) << c.what;
    // Refused in the first pass: not even the harmless entries were written. (Twice-named
    // entries are found while writing; the first copy stays inside the staging folder.)
    if (std::string(c.what) != "the same name twice") EXPECT_TRUE(u.staged.empty()) << c.what;
  }
  EXPECT_FALSE(fs::exists("/tmp/zemyo-absolute-test"));
}

TEST(UpdateArchive, DamagedTruncatedAndOversizedArchivesFail) {
  const std::string good = service::makeZip({{"a.txt", std::string(1000, 'a')}, {"b.txt", "bbbb"}});
  {
    // Half an archive: its directory at the end is missing.
    EXPECT_EQ(unpack(good.substr(0, good.size() / 2)).result.status, ArchiveStatus::CannotOpen);
    EXPECT_EQ(unpack("not a zip at all").result.status, ArchiveStatus::CannotOpen);
  }
  {
    // One byte of the stored data changed: the checksum catches it.
    std::string bad = good;
    bad[40] ^= 0x55;
    const auto u = unpack(bad);
    EXPECT_EQ(u.result.status, ArchiveStatus::Damaged);
    EXPECT_EQ(u.result.entry, "a.txt");
  }
  {
    update::ArchiveLimits limits;
    limits.maxTotalBytes = 1003;
    EXPECT_EQ(unpack(good, limits).result.status, ArchiveStatus::TooLarge);
    limits = {};
    limits.maxEntries = 1;
    EXPECT_EQ(unpack(good, limits).result.status, ArchiveStatus::TooLarge);
    limits = {};
    limits.maxNameBytes = 4;
    EXPECT_EQ(unpack(good, limits).result.status, ArchiveStatus::UnsafeEntry);
  }
}
