// A writer killed with SIGKILL at random moments never leaves a file that fails to open, never
// loses a committed row and never leaves half a transaction behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>

#include "store_fixture.h"

namespace {

using storetest::picture;
using storetest::rows;
using storetest::song;

constexpr int kRounds = 100;
constexpr size_t kReorderOnlyAbove = 300;  // keeps the file small: past this size the writer only reorders

void report(int fd, const std::string& line) {
  const std::string text = line + "\n";
  (void)!::write(fd, text.data(), text.size());
}

// The writer: adds single songs (some with pictures), batches of three inside a transaction, and
// reverses the whole list, reporting each change only once it is committed.
[[noreturn]] void writer(const std::string& path, int fd, int round) {
  CppSQLite3DB db;
  if (!db.initialize(path)) {
    report(fd, "X initialize failed");
    ::_exit(1);
  }
  report(fd, "S");
  std::mt19937 rng(static_cast<unsigned>(round));
  for (int serial = 0;; ++serial) {
    const std::string tag = "r" + std::to_string(round) + "-" + std::to_string(serial);
    const int op = db.playList_.size() > kReorderOnlyAbove ? 3 : static_cast<int>(rng() % 4);
    if (op == 0 || op == 1) {
      auto item = song(tag, tag);
      if (op == 1) {
        item->albumType_ = 1;
        item->albumImage_ = picture(70, 70, serial);
      }
      if (PlayItem* p = db.addMusicItem(std::move(item)))
        report(fd, "A " + std::to_string(p->dbId_) + " " + tag);
    } else if (op == 2) {
      db.beginTransaction();
      std::string ids;
      for (int k = 0; k < 3; ++k)
        if (PlayItem* p = db.addMusicItem(song(tag + "-" + std::to_string(k))))
          ids += " " + std::to_string(p->dbId_);
      if (db.commitTransaction()) report(fd, "B " + tag + ids);
    } else {
      std::vector<PlayItem*> reversed(db.playList_.rbegin(), db.playList_.rend());
      db.reorderMusicItems(reversed);
    }
  }
}

// Rows ordered by Play_Id must be a prefix renumbered 1..p by the last whole reorder, followed by
// rows added since (OrderNo 1). A reorder applied in part breaks this.
bool orderIsWhole(const std::vector<int>& orderById) {
  const size_t n = orderById.size();
  size_t firstOfTail = 0;
  for (size_t i = 0; i < n; ++i)
    if (orderById[i] != 1) firstOfTail = i + 1;
  std::vector<int> seen(n + 2, 0);
  int duplicates = 0, maximum = 0;
  for (size_t i = 0; i < firstOfTail; ++i) {
    const int v = orderById[i];
    if (v < 1 || static_cast<size_t>(v) > n) return false;
    if (seen[v]++) ++duplicates;
    maximum = std::max(maximum, v);
  }
  for (size_t p = firstOfTail;; ++p) {
    if (duplicates == 0 && static_cast<size_t>(maximum) == p) return true;
    if (p == n) return false;
    if (seen[1]++) ++duplicates;  // the next row of the tail joins the prefix
    maximum = std::max(maximum, 1);
  }
}

TEST(CrashDurability, KilledWriterLosesNothingCommitted) {
  testsupport::TempDir dir;
  const std::string path = dir.file("zemyomusic.dat");
  {
    CppSQLite3DB db;
    ASSERT_TRUE(store::openOrRecover(db, path, nullptr));
  }
  std::map<int, std::string> committed;   // Play_Id -> title
  std::vector<std::vector<int>> batches;  // ids committed together
  std::mt19937 rng(20261213);

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      writer(path, fds[1], round);
    }
    ::close(fds[1]);
    // wait until the writer has opened the file, then let it write for a random while
    char first = 0;
    ASSERT_EQ(::read(fds[0], &first, 1), 1);
    ::usleep(static_cast<useconds_t>(rng() % 50000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";

    std::string text(1, first), chunk(4096, '\0');
    for (ssize_t n; (n = ::read(fds[0], chunk.data(), chunk.size())) > 0;) text.append(chunk.data(), n);
    ::close(fds[0]);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream in(line);
      std::string kind;
      in >> kind;
      ASSERT_NE(kind, "X") << line;
      if (kind == "A") {
        int id;
        std::string tag;
        in >> id >> tag;
        committed[id] = tag;
      } else if (kind == "B") {
        std::string tag;
        in >> tag;
        std::vector<int> ids;
        for (int id, k = 0; in >> id; ++k) {
          committed[id] = tag + "-" + std::to_string(k);
          ids.push_back(id);
        }
        batches.push_back(ids);
      }
    }

    // The next start opens the file as it is, with no recovery.
    {
      CppSQLite3DB db;
      ASSERT_TRUE(db.initialize(path)) << "round " << round;
      ASSERT_EQ(db.playList_.size(), rows(path, "select 1 from TB_PlayList").size());
      // a row and its picture are written together: every row marked with a picture has one
      const auto pictures = std::count_if(db.playList_.begin(), db.playList_.end(),
                                          [](const PlayItem* p) { return p->hasImage(); });
      ASSERT_EQ(static_cast<size_t>(pictures),
                rows(path, "select 1 from TB_PlayList where AlbumType=1").size());
    }
    ASSERT_EQ(storetest::value(path, "PRAGMA integrity_check"), "ok");

    std::map<int, std::string> stored;
    std::vector<int> orderById;
    for (const auto& row : rows(path, "select Play_Id, Title, OrderNo from TB_PlayList order by Play_Id")) {
      stored[std::stoi(row[0])] = row[1];
      orderById.push_back(std::stoi(row[2]));
    }
    for (const auto& [id, title] : committed) {
      auto it = stored.find(id);
      ASSERT_NE(it, stored.end()) << "lost committed row " << id << " " << title;
      ASSERT_EQ(it->second, title);
    }
    // at most the one change in flight when the writer died may be on disk unreported; from
    // now on it counts as committed
    ASSERT_LE(stored.size(), committed.size() + 3);
    for (const auto& [id, title] : stored) committed.emplace(id, title);
    // a batch is on disk whole or not at all
    std::map<std::string, int> perBatch;
    for (const auto& [id, title] : stored)
      if (std::count(title.begin(), title.end(), '-') == 2) ++perBatch[title.substr(0, title.rfind('-'))];
    for (const auto& [tag, count] : perBatch) ASSERT_EQ(count, 3) << "half a batch " << tag;
    ASSERT_TRUE(orderIsWhole(orderById)) << "half a reorder";
  }
  EXPECT_GT(committed.size(), 10u);  // the writers really wrote
  std::printf("rows after %d killed writers: %zu\n", kRounds, committed.size());
}

}  // namespace
