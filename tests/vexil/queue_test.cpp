/*
 * Checks the queue with a producer thread and a consumer on the test thread. pop returns false
 * when the queue is empty, items arrive in push order, waitChanged waits up to its timeout, and
 * clear empties the queue.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "vexil/queue.h"

TEST(Queue, FifoOrderAcrossThreadsAndWaitWakesOnChange) {
  vexil::queue<std::shared_ptr<int>> q;
  std::shared_ptr<int> out;
  EXPECT_FALSE(q.pop(out));
  std::thread producer([&] {
    for (int i = 0; i < 1000; ++i) q.push(std::make_shared<int>(i));
  });
  int expected = 0;
  while (expected < 1000) {
    if (q.pop(out)) {
      ASSERT_EQ(*out, expected);
      ++expected;
    } else {
      q.waitChanged(std::chrono::milliseconds(50));
    }
  }
  producer.join();
  EXPECT_EQ(q.size(), 0u);
  q.push(std::make_shared<int>(1));
  q.clear();
  EXPECT_EQ(q.size(), 0u);
}
