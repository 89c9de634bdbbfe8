/*
 * Tests a cross-process named mutex kept in a folder. A forked child holds the mutex while the
 * parent opens a second instance, which must report alreadyExists. After the child is killed, a
 * new instance must find no holder. A folder path that is really a file gives an invalid mutex.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/named_mutex.h"
#include "support/temp_dir.h"

TEST(NamedMutex, SecondHolderSeesTheFirstAndACrashedHolderLeavesNoStaleLock) {
  testsupport::TempDir dir;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    platform::NamedMutex m("C6916D84-5CB6-47DD-8BCB-280655D83C4F", dir.path());
    // The child reports through the pipe whether it was first. It then sits in pause until killed,
    // so it never releases the lock cleanly.
    char c = m.alreadyExists() ? 'n' : 'y';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  {
    platform::NamedMutex second("C6916D84-5CB6-47DD-8BCB-280655D83C4F", dir.path());
    EXPECT_TRUE(second.valid());
    EXPECT_TRUE(second.alreadyExists());
  }
  // SIGKILL allows no cleanup, so the third instance shows the lock does not outlive its holder.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  platform::NamedMutex third("C6916D84-5CB6-47DD-8BCB-280655D83C4F", dir.path());
  EXPECT_FALSE(third.alreadyExists());
}

TEST(NamedMutex, UnusableFolderGivesAnInvalidMutexNotACrash) {
  testsupport::TempDir dir;
  dir.write("file", "");
  platform::NamedMutex m("x", dir.file("file"));
  EXPECT_FALSE(m.valid());
  EXPECT_FALSE(m.alreadyExists());
}
