// Putting staged files in place: all or nothing, and never a half-written program.
#include "app/update/update_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "update_fixtures.h"

namespace fs = std::filesystem;

using updatetest::names;

// Only the listed relative names are copied from stage to prog. keep.txt is not listed and stays.
// The staged file's 0755 mode carries over, and the final name list shows no temporary or backup
// entries.
TEST(UpdateInstall, ReplacesEveryFileAndKeepsNoLeftovers) {
  testsupport::TempDir dir;
  fs::create_directories(dir.file("stage/lib"));
  fs::create_directories(dir.file("prog"));
  dir.write("stage/zemyomusic", "new player");
  ::chmod(dir.file("stage/zemyomusic").c_str(), 0755);
  dir.write("stage/lib/data.txt", "new data");
  dir.write("prog/zemyomusic", "old player");
  dir.write("prog/keep.txt", "not in the archive");

  const auto r = update::installFiles(dir.file("stage"), {"zemyomusic", "lib/data.txt"}, dir.file("prog"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(dir.read("prog/zemyomusic"), "new player");
  EXPECT_EQ(dir.read("prog/lib/data.txt"), "new data");
  EXPECT_EQ(dir.read("prog/keep.txt"), "not in the archive");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("prog/zemyomusic").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(names(dir.file("prog")),
            (std::vector<std::string>{"keep.txt", "lib", "lib/data.txt", "zemyomusic"}));
}

// prog/monitor is a folder while the stage holds a file of that name, so the third entry fails
// after zemyomusic and readme were handled. The error must name "monitor", the old player must be
// back, and the new readme must be gone.
TEST(UpdateInstall, AFailureHalfWayPutsEveryOldFileBack) {
  testsupport::TempDir dir;
  fs::create_directories(dir.file("stage"));
  fs::create_directories(dir.file("prog/monitor"));  // a folder where the archive has a file
  dir.write("stage/zemyomusic", "new player");
  dir.write("stage/readme", "new readme");
  dir.write("stage/monitor", "new monitor");
  dir.write("prog/zemyomusic", "old player");
  const auto before = names(dir.file("prog"));

  const auto r =
      update::installFiles(dir.file("stage"), {"zemyomusic", "readme", "monitor"}, dir.file("prog"));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("monitor"), std::string::npos) << r.error;
  EXPECT_EQ(dir.read("prog/zemyomusic"), "old player");
  EXPECT_EQ(names(dir.file("prog")), before) << "no new file, no kept copy, no temporary name left";
}

// "b" is listed but not staged. The call fails and "a" also keeps its old contents, so nothing is
// replaced before every staged file is known to exist.
TEST(UpdateInstall, AMissingStagedFileLeavesTheOldVersion) {
  testsupport::TempDir dir;
  fs::create_directories(dir.file("stage"));
  fs::create_directories(dir.file("prog"));
  dir.write("stage/a", "new a");
  dir.write("prog/a", "old a");
  dir.write("prog/b", "old b");
  const auto r = update::installFiles(dir.file("stage"), {"a", "b"}, dir.file("prog"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(dir.read("prog/a"), "old a");
  EXPECT_EQ(dir.read("prog/b"), "old b");
  EXPECT_EQ(names(dir.file("prog")), (std::vector<std::string>{"a", "b"}));
}

// Two calls with the same prefix give distinct paths. `removeTree` deletes the link inside the
// staging folder without touching outside.txt, which the link points to.
TEST(UpdateInstall, AStagingFolderIsNewEachTimeAndRemovedWhole) {
  testsupport::TempDir dir;
  const std::string a = update::makeStagingFolder(dir.path(), ".zemyo-update-");
  const std::string b = update::makeStagingFolder(dir.path(), ".zemyo-update-");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  fs::create_directories(a + "/temp/x");
  dir.write("outside.txt", "kept");
  fs::create_symlink(dir.file("outside.txt"), a + "/temp/link");
  update::removeTree(a);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(dir.read("outside.txt"), "kept") << "a link is removed, not followed";
}
