/*
 * Tests the registry-style values kept in a plain store file. SetUp points every value at a file
 * in a temporary folder, and TearDown resets it. The cases cover path splitting, round trips,
 * removal, writers in two processes and damaged lines.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "vexil/registry.h"

namespace {

class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override { vexil::registry_value::setStoreFile(dir.file("registry")); }
  void TearDown() override { vexil::registry_value::setStoreFile(""); }
  testsupport::TempDir dir;
};

TEST_F(RegistryTest, PathSplitsAtLastBackslash) {
  vexil::registry_string v(vexil::registry_root::current_user, "Software\\Zemyo\\Band\\Visible");
  EXPECT_EQ(v.keyPath(), "Software\\Zemyo\\Band");
  EXPECT_EQ(v.valueName(), "Visible");
}

TEST_F(RegistryTest, StringsAndIntsRoundTripAndDelete) {
  vexil::registry_string s(vexil::registry_root::current_user, "A\\B\\name");
  EXPECT_FALSE(s.readable());
  EXPECT_EQ(s.read(), "");
  // Tabs, newlines and backslashes must survive a store whose records are tab- and
  // newline-separated.
  ASSERT_TRUE(s.write("tab\there\nnewline \\ 한글"));
  EXPECT_EQ(s.read(), "tab\there\nnewline \\ 한글");

  vexil::registry_int i("A\\B\\name");  // another root: a separate value
  EXPECT_FALSE(i.read());
  ASSERT_TRUE(i.write(10001));
  EXPECT_EQ(i.read(), 10001);
  EXPECT_EQ(s.read(), "tab\there\nnewline \\ 한글");

  EXPECT_TRUE(s.remove());
  // A second remove finds nothing and returns false.
  EXPECT_FALSE(s.remove());
  EXPECT_EQ(i.read(), 10001);
}

// The parent and a forked child each write 50 distinct names to the same store. After waitpid all
// 100 must read back, so one process's writes must not drop the other's.
TEST_F(RegistryTest, WritersInTwoProcessesDoNotLoseValues) {
  pid_t child = fork();
  if (child == 0) {
    for (int n = 0; n < 50; ++n) vexil::registry_int("K\\child" + std::to_string(n)).write(n);
    _exit(0);
  }
  for (int n = 0; n < 50; ++n) vexil::registry_int("K\\parent" + std::to_string(n)).write(n);
  int status = 0;
  waitpid(child, &status, 0);
  for (int n = 0; n < 50; ++n) {
    EXPECT_EQ(vexil::registry_int("K\\child" + std::to_string(n)).read(), n);
    EXPECT_EQ(vexil::registry_int("K\\parent" + std::to_string(n)).read(), n);
  }
}

TEST_F(RegistryTest, DamagedStoreLinesAreSkipped) {
  // Only the second line holds a full record. The garbage line and the line of empty fields are
  // skipped without spoiling the read.
  dir.write("registry", "garbage\nHKCU\tK\tgood\ts\tyes\n\t\t\n");
  EXPECT_EQ(vexil::registry_string(vexil::registry_root::current_user, "K\\good").read(), "yes");
}

}  // namespace
