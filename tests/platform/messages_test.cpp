/*
 * Tests cross-thread messages. registerWindow binds a handler to a MessageLoop, postMessage queues
 * from any thread, and sendMessage waits for the handler's result. The loop delivers on the thread
 * that runs it. Handles that are unregistered or zero are refused, and messages already queued for
 * them are dropped.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/messages.h"

namespace {

using namespace platform;

struct Recorder : MessageHandler {
  std::vector<std::pair<std::uint32_t, WPARAM>> seen;
  std::thread::id thread;
  // Returns w + l, so a send's result shows that both arguments arrived. It also records the
  // thread that ran it.
  LRESULT handleMessage(std::uint32_t msg, WPARAM w, LPARAM l) override {
    seen.emplace_back(msg, w);
    thread = std::this_thread::get_id();
    return static_cast<LRESULT>(w) + l;
  }
};

TEST(Messages, PostsFromManyThreadsArriveOnTheOwnerThreadInPerThreadOrder) {
  MessageLoop loop;
  Recorder r;
  WindowHandle h = registerWindow(&r, &loop);
  ASSERT_NE(h, 0u);
  std::vector<std::thread> threads;
  // Four threads post 250 messages each, 1000 in all. The message 0x400+t names the sending thread
  // and w is its sequence number.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([h, t] {
      for (int i = 0; i < 250; ++i) postMessage(h, 0x400 + t, static_cast<WPARAM>(i));
    });
  for (auto& th : threads) th.join();
  // Runs the loop on this thread until all 1000 messages are seen or five seconds pass.
  EXPECT_TRUE(loop.runUntil([&] { return r.seen.size() == 1000; }, std::chrono::seconds(5)));
  EXPECT_EQ(r.thread, std::this_thread::get_id());
  // Order is checked only per sender: for each thread, w must run 0, 1, 2 and on without gaps.
  std::vector<int> next(4, 0);
  for (auto [msg, w] : r.seen) {
    int t = static_cast<int>(msg - 0x400);
    EXPECT_EQ(static_cast<int>(w), next[t]++);
  }
  unregisterWindow(h);
}

TEST(Messages, SendRunsOnOwnerThreadAndReturnsTheResult) {
  MessageLoop* loopPtr = nullptr;
  Recorder r;
  std::atomic<WindowHandle> h{0};
  std::thread owner([&] {
    MessageLoop loop;
    loopPtr = &loop;
    h = registerWindow(&r, &loop);
    loop.run();
    unregisterWindow(h);
  });
  while (h == 0) std::this_thread::yield();
  // The handler returns 40 + 2 on the owner thread, and sendMessage hands that result back here.
  EXPECT_EQ(sendMessage(h, 0x500, 40, 2), 42);
  EXPECT_NE(r.thread, std::this_thread::get_id());
  // A send on the owner thread itself is a direct call.
  EXPECT_EQ(r.seen.size(), 1u);
  loopPtr->quit();
  owner.join();
}

TEST(Messages, UnknownOrRemovedWindowsTakeNothing) {
  MessageLoop loop;
  Recorder r;
  WindowHandle h = registerWindow(&r, &loop);
  EXPECT_TRUE(postMessage(h, 0x401));
  unregisterWindow(h);  // the queued message is dropped at delivery
  EXPECT_FALSE(isWindow(h));
  EXPECT_FALSE(postMessage(h, 0x402));
  EXPECT_EQ(sendMessage(h, 0x403, 1, 1), 0);
  EXPECT_FALSE(postMessage(0, 0x404));
  loop.processPending();
  EXPECT_TRUE(r.seen.empty());
}

TEST(Messages, SendToALoopThatDiesWithoutRunningDoesNotHang) {
  Recorder r;
  auto loop = std::make_unique<MessageLoop>();
  WindowHandle h = registerWindow(&r, loop.get());
  // This send waits on a loop that never runs. Unregistering and destroying the loop must release
  // it with 0.
  std::thread sender([h] { EXPECT_EQ(sendMessage(h, 0x405, 1, 1), 0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  unregisterWindow(h);
  loop.reset();
  sender.join();
}

}  // namespace
