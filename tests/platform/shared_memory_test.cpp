/*
 * Tests named shared memory blocks. createOrOpen either makes a zeroed block or opens an existing
 * one, and created() tells which. open only attaches to an existing block at least as large as
 * asked. The name disappears once the creator closes, and a block owned by another user is
 * refused.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/shared_memory.h"

namespace {

// The pid suffix keeps concurrent test runs from sharing a name.
std::string uniqueName(const char* base) { return std::string(base) + "-test-" + std::to_string(getpid()); }

TEST(SharedMemory, CreatorAndOpenerSeeTheSameBytesAndTheNameGoesWithTheCreator) {
  const std::string name = uniqueName("zemyo_monitor");
  platform::SharedMemory block;
  ASSERT_TRUE(block.createOrOpen(name, 2332));
  EXPECT_TRUE(block.created());
  auto* bytes = static_cast<unsigned char*>(block.data());
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[2331], 0);

  pid_t child = fork();
  if (child == 0) {
    platform::SharedMemory other;
    // A forked child opens the same name and writes "hello" with its terminator. The parent then
    // reads it through its own mapping.
    if (!other.open(name, 2332)) _exit(1);
    std::memcpy(other.data(), "hello", 6);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_STREQ(static_cast<const char*>(block.data()), "hello");

  platform::SharedMemory second;
  ASSERT_TRUE(second.createOrOpen(name, 2332));
  EXPECT_FALSE(second.created());
  // Asking for 4096 bytes of a 2332-byte block fails.
  EXPECT_FALSE(platform::SharedMemory().open(name, 4096)) << "smaller than asked for";
  second.close();
  block.close();
  // With the creator closed, the name is gone and open fails.
  EXPECT_FALSE(platform::SharedMemory().open(name, 2332));
}

TEST(SharedMemory, ABlockOwnedByAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the block to another user";
  const std::string name = uniqueName("zemyo_mmserver");
  const std::string sys = platform::SharedMemory::systemName(name);
  int fd = shm_open(sys.c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 284), 0);
  // The block has the requested size but belongs to other user and group ids, so ownership is its
  // only difference from a good block.
  ASSERT_EQ(fchown(fd, 65534, 65534), 0);
  close(fd);
  platform::SharedMemory block;
  EXPECT_FALSE(block.createOrOpen(name, 284));
  EXPECT_FALSE(block.open(name, 284));
  shm_unlink(sys.c_str());
}

}  // namespace
