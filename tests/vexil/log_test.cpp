/*
 * Tests the process-wide log. Each fixture points the singleton at a file in a temporary folder
 * and at its own enabled flag. TearDown clears both, so the singleton keeps no pointer to an
 * atomic that has been destroyed.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "support/temp_dir.h"
#include "vexil/log.h"

namespace {

class LogTest : public ::testing::Test {
protected:
  void SetUp() override {
    vexil::Log::instance().setPath(dir.file("zemyomusic.log"));
    vexil::Log::instance().setEnabledFlag(&enabled);
  }
  void TearDown() override {
    vexil::Log::instance().setEnabledFlag(nullptr);
    vexil::Log::instance().setPath("");
  }
  testsupport::TempDir dir;
  std::atomic<bool> enabled{true};
};

TEST_F(LogTest, LineHasTimeStampTextAndCrLf) {
  vexil::log("LocalPlayer::Open %s", "http://x/1.mp3");
  std::string text = dir.read("zemyomusic.log");
  // The match covers the whole file, so it must hold exactly one line: date, time, the formatted
  // message and CRLF.
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d LocalPlayer::Open http://x/1\.mp3\r\n)")))
      << text;
}

TEST_F(LogTest, FlagIsReadAtEveryLine) {
  vexil::log("one");
  enabled = false;
  vexil::log("two");
  enabled = true;
  vexil::log("three");
  std::string text = dir.read("zemyomusic.log");
  EXPECT_NE(text.find("one"), std::string::npos);
  EXPECT_EQ(text.find("two"), std::string::npos);
  EXPECT_NE(text.find("three"), std::string::npos);
}

TEST_F(LogTest, FileOverLimitIsDeletedBeforeTheNextLineAndAtStart) {
  // The file is one byte over the per-line limit, so it is deleted before writing. Under 100 bytes
  // afterwards means only the new line remains.
  dir.write("zemyomusic.log", std::string(vexil::Log::kMaxSizeBeforeLine + 1, 'x'));
  vexil::log("fresh");
  EXPECT_LT(dir.read("zemyomusic.log").size(), 100u);

  dir.write("zemyomusic.log", std::string(vexil::Log::kMaxSizeAtStart, 'x'));
  EXPECT_FALSE(vexil::Log::instance().trimAtStart());  // exactly at the limit is kept
  dir.write("zemyomusic.log", std::string(vexil::Log::kMaxSizeAtStart + 1, 'x'));
  // One byte over the start limit, trimAtStart returns true.
  EXPECT_TRUE(vexil::Log::instance().trimAtStart());
}

// 4 threads times 50 calls must give exactly 200 lines. Each line must match the full shape, so no
// line is split or joined with another.
TEST_F(LogTest, LongLinesAndManyThreadsNeverInterleave) {
  std::string big(2000, 'b');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) vexil::log("T%d %s", t, big.c_str());
    });
  for (auto& th : threads) th.join();
  std::string text = dir.read("zemyomusic.log");
  size_t lines = 0, pos = 0;
  const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d T\d b{2000})");
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(std::regex_match(text.substr(pos, end - pos), shape)) << "line " << lines;
    ++lines;
    pos = end + 2;
  }
  EXPECT_EQ(lines, 200u);
}

TEST(LogMask, SecretsInBodiesAreMasked) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"svc=WA&apvn=1&uxslk=SECRET&unm=5", "svc=WA&apvn=1&uxslk=****&unm=5"},
      {"uxx=pw&uid=kim", "uxx=****&uid=kim"},
      {"svc=WA&uxslk=", "svc=WA&uxslk="},  // an empty key (guest) shows as empty
      {"xuxslk=1", "xuxslk=1"},
  };
  // A key is matched only as a whole name, so xuxslk keeps its value. An empty value stays empty
  // instead of becoming ****.
  for (const auto& c : cases) EXPECT_EQ(vexil::maskQueryValues(c.in, {"uxslk", "uxx"}), c.out);
}

}  // namespace
