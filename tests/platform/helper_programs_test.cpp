/*
 * Tests how companion programs and modules are found across install layouts. siblingProgram and
 * siblingFile look in the caller's own folder and in the other layout folder, and fall back to a
 * path beside the caller when nothing is found. folderOf gives a folder with its trailing slash.
 * Each case builds its files in a fresh temporary tree.
 */
#include "platform/helper_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace {

// Parent folders are created first. The content is the same for every file, so only the mode bits
// decide whether a file counts as a program.
void makeFile(const std::string& path, bool executable) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  ::chmod(path.c_str(), executable ? 0755 : 0644);
}

}  // namespace

// Each case lays out a tree under a scratch root and asks from one folder for one program.
TEST(HelperPrograms, FindsProgramsInEachInstallLayout) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, bool>> files;  // path under the root, executable
    const char* from;                                 // programDir under the root
    const char* name;
    const char* expected;  // path under the root
  };
  // Cases four and five show the order. A copy in the caller's folder wins, but only if it is
  // executable; otherwise the helper folder's copy is returned.
  const Case cases[] = {
      {"side by side (unpacked archive, developer folder)",
       {{"opt/zm/zemyomusic", true}, {"opt/zm/zemyomusicmonitor", true}},
       "opt/zm/",
       "zemyomusicmonitor",
       "opt/zm/zemyomusicmonitor"},
      {"package: the player finds its helper",
       {{"usr/bin/zemyomusic", true}, {"usr/lib/zemyo-music/zemyomusicmonitor", true}},
       "usr/bin/",
       "zemyomusicmonitor",
       "usr/lib/zemyo-music/zemyomusicmonitor"},
      {"package: a helper finds the player",
       {{"usr/bin/zemyomusic", true}, {"usr/lib/zemyo-music/zemyomusicupgrade", true}},
       "usr/lib/zemyo-music/",
       "zemyomusic",
       "usr/bin/zemyomusic"},
      {"a copy beside the player wins over the helper folder",
       {{"usr/bin/zemyomusicmonitor", true}, {"usr/lib/zemyo-music/zemyomusicmonitor", true}},
       "usr/bin/",
       "zemyomusicmonitor",
       "usr/bin/zemyomusicmonitor"},
      {"a file that cannot run is not a program",
       {{"usr/bin/zemyomusicmonitor", false}, {"usr/lib/zemyo-music/zemyomusicmonitor", true}},
       "usr/bin/",
       "zemyomusicmonitor",
       "usr/lib/zemyo-music/zemyomusicmonitor"},
      {"missing everywhere: the side-by-side path, for the failure's log line",
       {{"usr/bin/zemyomusic", true}},
       "usr/bin/",
       "zemyomusicdeskband",
       "usr/bin/zemyomusicdeskband"},
  };
  for (const auto& c : cases) {
    // A fresh TempDir per case, so files from one layout cannot satisfy another case.
    testsupport::TempDir dir;
    // The expected paths are built from the canonical form of the scratch folder, the same root
    // the calls are given.
    const std::string root = std::filesystem::canonical(dir.path()).string() + "/";
    for (const auto& [path, executable] : c.files) makeFile(root + path, executable);
    EXPECT_EQ(platform::siblingProgram(root + c.from, c.name), root + c.expected) << c.what;
  }
}

// A loaded module is found by the same rule, executable bits or not (packagers install modules
// without them).
TEST(HelperPrograms, FindsAModuleWithoutExecutableBits) {
  testsupport::TempDir dir;
  const std::string root = std::filesystem::canonical(dir.path()).string() + "/";
  makeFile(root + "usr/bin/zemyomusic", true);
  makeFile(root + "usr/lib/zemyo-music/zemyo-catalogue.so", false);
  EXPECT_EQ(platform::siblingFile(root + "usr/bin/", "zemyo-catalogue.so"),
            root + "usr/lib/zemyo-music/zemyo-catalogue.so");
  // Nothing is found anywhere, so the path beside the caller comes back, as it does for programs.
  EXPECT_EQ(platform::siblingFile(root + "usr/bin/", "missing.so"), root + "usr/bin/missing.so");
}

TEST(HelperPrograms, FolderOfKeepsTheTrailingSlash) {
  EXPECT_EQ(platform::folderOf("/usr/lib/zemyo-music/zemyomusicupgrade"), "/usr/lib/zemyo-music/");
  // A bare name with no folder gives "./".
  EXPECT_EQ(platform::folderOf("zemyomusic"), "./");
}
