// Next, previous, shuffle, repeat and the end of a song.
#include <deque>

#include "audio/playqueue/play_queue_notices.h"
#include "play_queue_fixture.h"

namespace {

using pqtest::QueueTest;
using namespace playqueue;

// Turns a null pick into "none", so the expectation tables can name the no-song case as a plain
// string.
std::string id(const PlayItem* p) { return p ? p->mediaId_ : "none"; }

// Holds the results expected from next, nextNoWrap and previous over the queue A,B,C, starting
// from `current`.
struct WalkCase {
  const char* current;  // "" = nothing started
  const char* next;
  const char* nextNoWrap;
  const char* previous;
};

class InOrder : public QueueTest, public ::testing::WithParamInterface<WalkCase> {};

// The three calls run one after another on the same queue, and none of the returned songs is
// started, so all three answer relative to the same current song. For example, from C, next wraps
// to A, nextNoWrap finds nothing past the end, and previous gives B.
TEST_P(InOrder, NextAndPrevious) {
  const WalkCase& c = GetParam();
  queue->addSongs(songs({"A", "B", "C"}));
  if (*c.current) play(c.current);
  EXPECT_EQ(id(queue->next()), c.next);
  EXPECT_EQ(id(queue->nextNoWrap()), c.nextNoWrap);
  EXPECT_EQ(id(queue->previous()), c.previous);
}

INSTANTIATE_TEST_SUITE_P(Table, InOrder,
                         ::testing::Values(WalkCase{"A", "B", "B", "C"}, WalkCase{"B", "C", "C", "A"},
                                           WalkCase{"C", "A", "none", "B"}, WalkCase{"", "A", "none", "A"}),
                         [](const auto& info) {
                           // The test name is "from_" plus the current ID, or "nothing_started"
                           // plus the empty string.
                           return std::string(*info.param.current ? "from_" : "nothing_started") + info.param.current;
                         });

// On an empty queue the query methods just return null. The Command forms also show their notice
// and ask the window to stop; the stop text is the current song's ID (empty here) followed by
// ",Stop".
TEST_F(QueueTest, EmptyQueueHasNoSongs) {
  EXPECT_EQ(queue->next(), nullptr);
  EXPECT_EQ(queue->nextNoWrap(), nullptr);
  EXPECT_EQ(queue->previous(), nullptr);
  EXPECT_EQ(queue->nextCommand(), nullptr);
  EXPECT_EQ(window.notices, std::vector<std::string>{kNoNextSongNotice});
  EXPECT_EQ(queue->previousCommand(), nullptr);
  EXPECT_EQ(window.notices.back(), kNoPreviousSongNotice);
  EXPECT_EQ(window.stops, (std::vector<std::string>{",Stop", ",Stop"}));
}

// Removing the playing B records its old index 1 as the fallback. C has moved into that slot, so
// next, nextNoWrap and previous all give C.
TEST_F(QueueTest, RemovedCurrentSongContinuesAtTheFallbackIndex) {
  queue->addSongs(songs({"A", "B", "C", "D"}));
  play("B");
  ASSERT_TRUE(queue->removeItem(item("B")));
  EXPECT_EQ(queue->fallbackIndex(), 1);
  EXPECT_EQ(id(queue->next()), "C");
  EXPECT_EQ(id(queue->nextNoWrap()), "C");
  EXPECT_EQ(id(queue->previous()), "C");
  // An earlier removal moves the fallback with the songs.
  ASSERT_TRUE(queue->removeItem(item("A")));
  // After A, which came before the fallback, is removed, C sits at index 0, and next still finds
  // it because the fallback moved back with it.
  EXPECT_EQ(id(queue->next()), "C");
  // Past the end: next starts again at the first; next without wrap has nothing.
  ASSERT_TRUE(queue->removeItem(item("C")));
  ASSERT_TRUE(queue->removeItem(item("D")));
  queue->addSongs(songs({"E"}));
  // After removing C and D, the fallback is past the end of the list. Next wraps to the first
  // song, which is the newly added E.
  EXPECT_EQ(id(queue->next()), "E");
}

// A generator that hands out the given values in turn.
PlayQueue::Random sequence(std::vector<int> values) {
  // The counter lives in a shared_ptr, so every copy of the returned function advances the same
  // position. The index is taken modulo the size, so the values repeat in a cycle.
  auto state = std::make_shared<std::pair<std::vector<int>, std::size_t>>(std::move(values), 0);
  return [state] { return state->first[state->second++ % state->first.size()]; };
}

// Each of the 12 picks is started before the next draw, so `current` is always the previous pick
// and a new pool round begins every time the pool empties.
TEST_F(QueueTest, ShuffleNeverPicksTheCurrentSongAndPlaysEachOncePerRound) {
  queue->addSongs(songs({"A", "B", "C"}));
  // Values that would keep hitting the song now playing if it were not skipped.
  queue->setRandom(sequence({0, 0, 1, 2, 32767, 5, 3}));
  queue->setShuffle(true);
  std::vector<std::string> picks;
  for (int i = 0; i < 12; ++i) {
    PlayItem* p = queue->next();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p, queue->current()) << "pick " << i;
    queue->songStarted(p);
    picks.push_back(p->mediaId_);
  }
  // The first round draws from all three songs; every later pool holds the two songs other than
  // the one playing when it was refilled, and each is played once before the next refill.
  std::vector<std::string> first(picks.begin(), picks.begin() + 3);
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<std::string>{"A", "B", "C"}));
  // The checks cover the pairs 3–4, 5–6, 7–8 and 9–10; pick 11 starts a pair that is never
  // completed. For example, if B is playing at the refill, the next two picks are A and C in some
  // order.
  for (std::size_t round = 3; round + 1 < picks.size(); round += 2) {
    std::string beforeRefill = picks[round - 1];
    EXPECT_NE(picks[round], picks[round + 1]) << round;
    EXPECT_NE(picks[round], beforeRefill) << round;
    EXPECT_NE(picks[round + 1], beforeRefill) << round;
  }
}

// Shuffle is turned on while A plays, so the pool is filled with just B and C. Each nextNoWrap
// takes its pick out of the pool, and once the pool is empty it returns null instead of drawing a
// new round.
TEST_F(QueueTest, ShuffleWithoutWrapEndsWhenThePoolIsEmpty) {
  queue->addSongs(songs({"A", "B", "C"}));
  play("A");
  queue->setShuffle(true);
  queue->setRandom(sequence({0}));
  EXPECT_EQ(queue->shufflePool().size(), 2u);
  EXPECT_EQ(id(queue->nextNoWrap()), "B");
  EXPECT_EQ(id(queue->nextNoWrap()), "C");
  EXPECT_EQ(queue->nextNoWrap(), nullptr) << "not refilled";
}

// Starting A, B and C pushes each onto the history, and previous returns the entry before the
// current one.
TEST_F(QueueTest, ShufflePreviousWalksTheHistory) {
  queue->addSongs(songs({"A", "B", "C"}));
  queue->setShuffle(true);
  for (const char* s : {"A", "B", "C"}) play(s);
  PlayItem* back = queue->previous();
  EXPECT_EQ(id(back), "B");
  queue->songStarted(back);  // pushed again when it starts
  back = queue->previous();
  EXPECT_EQ(id(back), "A");
  queue->songStarted(back);
  EXPECT_EQ(queue->previous(), nullptr) << "one song of history and no repeat";
  EXPECT_EQ(queue->previousCommand(), nullptr);
  EXPECT_EQ(window.notices.back(), kNoPreviousSongNotice);
  EXPECT_EQ(window.stops.back(), "A,Stop");
  // With repeat all the history is emptied and a shuffled song follows.
  queue->setRepeat(Global::RepeatAll);
  PlayItem* any = queue->previous();
  EXPECT_NE(any, nullptr);
  EXPECT_TRUE(queue->shuffleHistory().empty());
}

// The generator is installed after the three plays. Removing B and D must take them out of both
// the pool and the history, so ten later picks, each one started, can only be A or C.
TEST_F(QueueTest, RemovedSongsLeaveThePoolAndTheHistory) {
  queue->addSongs(songs({"A", "B", "C", "D"}));
  queue->setShuffle(true);
  play("A");
  play("B");
  play("C");
  queue->setRandom(sequence({0, 1, 2, 3}));
  ASSERT_TRUE(queue->removeItem(item("B")));
  ASSERT_TRUE(queue->removeItem(item("D")));
  for (int i = 0; i < 10; ++i) {
    PlayItem* p = queue->next();
    ASSERT_TRUE(p == item("A") || p == item("C")) << id(p);
    queue->songStarted(p);
  }
  // Removing by selection goes the same way.
  queue->setRowSelected(0, true);
  // After the removals the order is A,C, so row 0 is A. If the pool or history ends up empty, the
  // loops below pass without checking anything.
  ASSERT_TRUE(queue->removeSelected(false));
  for (PlayItem* p : queue->shufflePool()) EXPECT_EQ(id(p), "C");
  for (PlayItem* p : queue->shuffleHistory()) EXPECT_EQ(id(p), "C");
}

// The pool and the history are compared as vectors of pointers, so the reorder must keep the same
// PlayItem objects.
TEST_F(QueueTest, ReorderingKeepsTheShuffleRoundAndTheSongPlaying) {
  queue->addSongs(songs({"A", "B", "C", "D"}));
  queue->setShuffle(true);
  play("A");
  play("B");
  const auto pool = queue->shufflePool();
  const auto history = queue->shuffleHistory();
  std::vector<PlayItem*> reversed(queue->order().rbegin(), queue->order().rend());
  // The reversed vector was copied from order() before the call, so the input does not change
  // while reorder runs.
  ASSERT_TRUE(queue->reorder(reversed));
  EXPECT_EQ(order(), "D,C,B,A");
  EXPECT_EQ(queue->current(), item("B"));
  EXPECT_EQ(queue->shufflePool(), pool) << "a sort must not start the round again";
  EXPECT_EQ(queue->shuffleHistory(), history);
  EXPECT_EQ(id(queue->previous()), "A") << "previous still walks the history";
  // The store keeps the new order: a reload gives it back.
  queue->loadFromStore();
  EXPECT_EQ(order(), "D,C,B,A");
}

// The candidates are rejected in turn for a missing song, a duplicate that makes the list too
// long, a duplicate in place of a song, an item outside the queue, and an empty list. The order
// stays A,B,C after every attempt.
TEST_F(QueueTest, ReorderRefusesAnythingButThePlayListsOwnSongs) {
  queue->addSongs(songs({"A", "B", "C"}));
  PlayItem* a = item("A");
  PlayItem* b = item("B");
  PlayItem* c = item("C");
  PlayItem stranger;
  const std::vector<std::vector<PlayItem*>> bad = {{a, b}, {a, b, c, c}, {a, b, b}, {a, b, &stranger}, {}};
  for (const auto& candidate : bad) EXPECT_FALSE(queue->reorder(candidate)) << names(candidate);
  EXPECT_EQ(order(), "A,B,C");
}

// `repeat` is one of Global's repeat values; `following` is the ID that songEnded should return.
struct EndCase {
  const char* name;
  int repeat;
  const char* current;
  const char* following;  // "none" = playback stops with the notice
};

class SongEnd : public QueueTest, public ::testing::WithParamInterface<EndCase> {};

// When playback stops, exactly one notice and one stop are expected, and the stop text is the
// current ID plus ",Stop". Any other ending stays silent.
TEST_P(SongEnd, FollowsTheRepeatMode) {
  const EndCase& c = GetParam();
  queue->addSongs(songs({"A", "B", "C"}));
  queue->setRepeat(c.repeat);
  play(c.current);
  EXPECT_EQ(id(queue->songEnded()), c.following);
  if (std::string(c.following) == "none") {
    EXPECT_EQ(window.notices, std::vector<std::string>{kNoNextSongNotice});
    EXPECT_EQ(window.stops, std::vector<std::string>{std::string(c.current) + ",Stop"});
  } else {
    EXPECT_TRUE(window.notices.empty());
  }
}

// With RepeatNone, B moves on to C but C ends playback. RepeatAll wraps from C to A, and
// RepeatSingle gives back C itself.
INSTANTIATE_TEST_SUITE_P(Table, SongEnd,
                         ::testing::Values(EndCase{"none_middle", Global::RepeatNone, "B", "C"},
                                           EndCase{"none_last", Global::RepeatNone, "C", "none"},
                                           EndCase{"all_last", Global::RepeatAll, "C", "A"},
                                           EndCase{"single", Global::RepeatSingle, "C", "C"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The song being repeated has been taken out of the queue, so RepeatSingle has nothing to play
// again and stops with the notice.
TEST_F(QueueTest, RepeatSingleNeedsTheSongStillStored) {
  queue->addSongs(songs({"A", "B"}));
  queue->setRepeat(Global::RepeatSingle);
  play("A");
  ASSERT_TRUE(queue->removeItem(item("A")));
  EXPECT_EQ(queue->songEnded(), nullptr);
  EXPECT_EQ(window.notices, std::vector<std::string>{kNoNextSongNotice});
}

// A report counts as the end only the first time the position reaches the length. Repeating
// 200/200 or passing it at 201 does not count again, but falling back to 150 re-arms the check, so
// the next 200 counts once more.
TEST_F(QueueTest, PositionReportsMarkTheEndOnce) {
  struct Step {
    int position, length;
    bool end;
  } steps[] = {{10, 200, false}, {200, 200, true}, {200, 200, false}, {201, 200, false}, {150, 200, false},
               {200, 200, true}};
  queue->addSongs(songs({"A"}));
  play("A");
  for (const auto& s : steps) EXPECT_EQ(queue->reportPosition(s.position, s.length), s.end) << s.position;
  play("A");
  EXPECT_TRUE(queue->reportPosition(200, 200)) << "a new start forgets the previous report";
}

// Starting B shows row 1, selects that row and records B's dbId_ as the last played song in the
// store.
TEST_F(QueueTest, StartingASongRecordsItAndShowsItsRow) {
  queue->addSongs(songs({"A", "B"}));
  play("B");
  EXPECT_EQ(window.shownRow, 1);
  EXPECT_TRUE(queue->rows()[1].selected);
  EXPECT_EQ(db.lastPlayId_, item("B")->dbId_);
  EXPECT_TRUE(queue->shuffleHistory().empty()) << "history only while shuffling";
}

}  // namespace
