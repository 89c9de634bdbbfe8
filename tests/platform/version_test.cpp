/*
 * Tests readFileVersion. A program built with a version stamp yields ZEMYO_VERSION. A text file, a
 * truncated ELF header, a system shell without a stamp, and a missing file each yield an empty
 * string.
 */
#include <gtest/gtest.h>

#include "platform/version.h"
#include "support/temp_dir.h"

TEST(FileVersion, ReadsTheStampOfABuiltProgramAndNothingFromOtherFiles) {
  EXPECT_EQ(platform::readFileVersion(ZEMYO_BUILD_DIR "/tools/zemyo-tool"), ZEMYO_VERSION);
  testsupport::TempDir dir;
  dir.write("text", "not an executable");
  dir.write("elfish", std::string("\x7f" "ELF\x02", 5) + std::string(100, '\xff'));
  EXPECT_EQ(platform::readFileVersion(dir.file("text")), "");
  EXPECT_EQ(platform::readFileVersion(dir.file("elfish")), "");
  EXPECT_EQ(platform::readFileVersion("/bin/sh"), "");
  EXPECT_EQ(platform::readFileVersion(dir.file("missing")), "");
}
