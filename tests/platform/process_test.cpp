/*
 * Tests the process helpers: spawning, finding a user's processes by executable name, and
 * terminating them. It also tests the filters that decide which addresses may go to the desktop or
 * the browser, and writing and removing an autostart entry.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/autostart.h"
#include "platform/process.h"
#include "support/temp_dir.h"

TEST(Process, SpawnedProcessIsFoundByExecutableNameAndTerminated) {
  testsupport::TempDir dir;
  // A copy with a name nobody else uses, so the lookup cannot pick up unrelated processes.
  std::filesystem::copy_file("/bin/sleep", dir.file("zemyomusic-test"));
  auto r = platform::spawnProcess(dir.file("zemyomusic-test"), {"30"});
  ASSERT_TRUE(r.ok());
  std::vector<platform::ProcessEntry> found;
  // Retries up to 100 times, 10 ms apart (about one second), because the new process may not show
  // up right away.
  for (int i = 0; i < 100 && found.empty(); ++i) {
    // The query is upper case while the file name is lower case, so the match must ignore case.
    found = platform::findUserProcesses("ZEMYOMUSIC-TEST");
    if (found.empty()) usleep(10000);
  }
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].pid, r.pid);
  EXPECT_TRUE(platform::terminateProcess(r.pid));
  // terminateProcess refuses the calling process's own pid.
  EXPECT_FALSE(platform::terminateProcess(getpid())) << "never itself";
}

TEST(Process, SpawnOfAMissingProgramReportsTheError) {
  auto r = platform::spawnProcess("/nonexistent/zemyomusicmonitor", {"run"});
  EXPECT_FALSE(r.ok());
  // A failed spawn gives ok() false and a nonzero error code.
  EXPECT_NE(r.error, 0);
}

TEST(Process, OpenWithDesktopRefusesWhatIsNeitherAWebAddressNorALocalPath) {
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "--help", "relative/path", "smb://x", ""})
    EXPECT_FALSE(platform::openWithDesktop(bad)) << bad;
}

// Only lowercase http or https with a nonempty host and no spaces or line breaks count. An
// upper-case scheme is refused.
TEST(Process, OnlyWebAddressesWithAHostGoToTheBrowser) {
  const struct {
    const char* address;
    bool web;
  } cases[] = {
      {"https://example.test/a?b=1", true}, {"http://127.0.0.1:8080/", true},
      {"file:///etc/passwd", false},        {"javascript:alert(1)", false},
      {"/etc/passwd", false},               {"ftp://example.test/", false},
      {"http://", false},                   {"https:///etc/passwd", false},
      {"https://a b", false},               {"https://a\nb", false},
      {"HTTPS://example.test", false},      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::isWebAddress(c.address), c.web) << c.address;
  EXPECT_FALSE(platform::openWebAddress("file:///etc/passwd"));
}

TEST(Autostart, EntryIsWrittenWithAutorunAndRemoved) {
  testsupport::TempDir dir;
  const std::string entry = dir.file("autostart/zemyomusic.desktop");
  ASSERT_TRUE(platform::writeAutostartEntry(entry, "/opt/zemyo music/zemyomusic"));
  std::string text = dir.read("autostart/zemyomusic.desktop");
  // A path containing a space is quoted in the Exec line, with autorun following as a separate
  // argument.
  EXPECT_NE(text.find("Exec=\"/opt/zemyo music/zemyomusic\" autorun\n"), std::string::npos) << text;
  EXPECT_TRUE(platform::autostartEntryExists(entry));
  EXPECT_TRUE(platform::removeAutostartEntry(entry));
  EXPECT_FALSE(platform::autostartEntryExists(entry));
  EXPECT_TRUE(platform::removeAutostartEntry(entry)) << "absent is fine";
}
