/*
 * Tests the endpoint that lets other processes reach a window. WindowEndpoint publishes a
 * registered window under a title as a socket in a folder, and findWindow returns a RemoteWindow
 * for that title. Through it, another process posts messages or sends copied data, which the loop
 * delivers to the handler. A filter given to the endpoint decides which outside messages and data
 * kinds pass. Titles are exclusive, stale sockets are replaced, and a socket owned by another user
 * is not trusted.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/window_endpoint.h"
#include "support/temp_dir.h"

namespace {

using namespace platform;

struct Inbox : MessageHandler {
  std::vector<std::uint32_t> posted;
  std::string copied;
  std::uintptr_t dwData = 0;
  // Copied data arrives as WM_COPYDATA with a CopyData pointer in l. The handler keeps its kind
  // and bytes and answers 7, so the sender can check the reply.
  LRESULT handleMessage(std::uint32_t msg, WPARAM, LPARAM l) override {
    if (msg == WM_COPYDATA) {
      auto* cds = reinterpret_cast<const CopyData*>(l);
      dwData = cds->dwData;
      copied.assign(static_cast<const char*>(cds->lpData), cds->cbData);
      return 7;
    }
    posted.push_back(msg);
    return 0;
  }
};

TEST(WindowEndpoint, AnotherProcessFindsTheWindowByTitlePostsAndCopiesData) {
  testsupport::TempDir dir;
  MessageLoop loop;
  Inbox inbox;
  WindowHandle h = registerWindow(&inbox, &loop);
  // The window takes 0x492 and copied data of kind 0x494 from outside, nothing else.
  WindowEndpoint endpoint(
      "제묘뮤직", h, [](std::uint32_t msg, std::uintptr_t kind) { return msg == 0x492 || kind == 0x494; },
      dir.path());
  ASSERT_TRUE(endpoint.valid());

  pid_t child = fork();
  if (child == 0) {
    // The child's exit code names the step that failed. 1 means lookup or post failed, 3 a
    // reserved message was accepted, 4 an unfiltered kind got a nonzero answer, and 2 the allowed
    // send failed.
    auto w = findWindow("제묘뮤직", dir.path());
    if (!w || !w->post(0x492)) _exit(1);
    // A message the window keeps for its own threads (its lParam would be read as a pointer).
    if (w->post(0x486, 1, 0x41414141)) _exit(3);
    std::string text = "/music/노래.mp3";
    std::vector<std::uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    // Kind 0x495 is not allowed by the filter. The send still gets an answer, but it is 0 and the
    // handler sees nothing.
    auto other = w->sendCopyData(0x495, data);
    if (!other || *other != 0) _exit(4);
    auto r = w->sendCopyData(0x494, data);
    _exit(r && *r == 7 ? 0 : 2);
  }
  int status = -1;
  // The child's exit does not wake the loop: look at it between short runs.
  bool exited = false;
  // Up to 500 runs of 20 ms each, about ten seconds.
  for (int i = 0; i < 500 && !exited; ++i)
    exited = loop.runUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::milliseconds(20));
  ASSERT_TRUE(exited);
  // Delivers anything still queued before the inbox is checked.
  loop.processPending();
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(inbox.posted, std::vector<std::uint32_t>{0x492});
  EXPECT_EQ(inbox.dwData, 0x494u);
  // The trailing zero the child appended is copied along with the text.
  EXPECT_EQ(inbox.copied, std::string("/music/노래.mp3") + '\0');
  unregisterWindow(h);
}

TEST(WindowEndpoint, TitlesAreExclusiveAndStaleSocketsAreReplaced) {
  testsupport::TempDir dir;
  MessageLoop loop;
  Inbox inbox;
  WindowHandle h = registerWindow(&inbox, &loop);
  {
    WindowEndpoint first("title", h, nullptr, dir.path());
    ASSERT_TRUE(first.valid());
    WindowEndpoint second("title", h, nullptr, dir.path());
    // A second endpoint on a title already taken is invalid. Leaving the scope removes the first
    // endpoint, so afterwards the title is gone.
    EXPECT_FALSE(second.valid());
    EXPECT_TRUE(findWindow("title", dir.path()).has_value());
    EXPECT_FALSE(findWindow("other", dir.path()).has_value());
  }
  EXPECT_FALSE(findWindow("title", dir.path()).has_value());

  // A socket file left behind by a crashed process (bound, never served).
  std::string path = windowSocketPath("title", dir.path());
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
  // The leftover socket is bound but nothing listens on it, so a new endpoint may take over the
  // path.
  WindowEndpoint again("title", h, nullptr, dir.path());
  EXPECT_TRUE(again.valid());
  unregisterWindow(h);
}

TEST(WindowEndpoint, ASocketOwnedByAnotherUserIsNotTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the socket to another user";
  testsupport::TempDir dir;
  MessageLoop loop;
  Inbox inbox;
  WindowHandle h = registerWindow(&inbox, &loop);
  WindowEndpoint endpoint("title", h, nullptr, dir.path());
  ASSERT_TRUE(endpoint.valid());
  // Ownership is the only change, and findWindow then refuses the endpoint.
  ASSERT_EQ(chown(endpoint.socketPath().c_str(), 65534, 65534), 0);
  EXPECT_FALSE(findWindow("title", dir.path()).has_value());
  unregisterWindow(h);
}

TEST(WindowEndpoint, OversizedCopyDataIsRefusedBeforeSending) {
  RemoteWindow w("/nonexistent.sock");
  // One byte over kMaxCopyData must fail before anything is sent.
  EXPECT_FALSE(w.sendCopyData(1, std::vector<std::uint8_t>(WindowEndpoint::kMaxCopyData + 1)).has_value());
  // Posting to a socket path that does not exist returns false.
  EXPECT_FALSE(w.post(1));
}

}  // namespace
