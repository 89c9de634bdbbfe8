// The lyrics panel: wrapping, the highlight and the scrolling for a position, and the panel fed by
// a song really playing on the audio engine.
#include "ui/lyrics/lyrics_viewer.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "audio/audio_files.h"
#include "audio/engine/local_player.h"
#include "audio/engine/main_window_link.h"
#include "support/temp_dir.h"
#include "ui/lyrics/lyrics_clock.h"
#include "ui/qt_test_app.h"

using namespace std::chrono_literals;

namespace {

// Fixture with one viewer that has fixed normal and bold fonts and a fixed 300 by 192 pixel size,
// so that wrapping and scrolling come out the same on every run.
class LyricsViewerTest : public ::testing::Test {
protected:
  // Members are built in declaration order, so this reference creates the QApplication before
  // `viewer` is constructed below; Qt needs an application object to exist before any widget.
  QApplication& app = testsupport::qtApp();  // before any widget
  void SetUp() override {
    testsupport::qtApp();
    QFont normal(QStringLiteral("Noto Sans CJK KR"));
    normal.setPixelSize(14);
    QFont bold = normal;
    bold.setWeight(QFont::Bold);
    viewer.setFonts(normal, bold);
    viewer.resize(300, 24 * 8);
  }
  // Gives the indices of all highlighted rows in row order, so a wrapped line shows up as
  // consecutive indices.
  std::vector<int> highlighted() const {
    std::vector<int> out;
    for (size_t i = 0; i < viewer.rows().size(); ++i)
      if (viewer.rows()[i].highlighted) out.push_back(static_cast<int>(i));
    return out;
  }
  LyricsViewer viewer;
};

TEST_F(LyricsViewerTest, HighlightLeadsThePositionByHalfASecondAndSkipsUntimedRows) {
  // The "-1" key makes an untimed row that the highlight passes over.
  viewer.loadSynchronised(R"(({"1000":"a","1900":"b","-1":"gap","3000":"c"});)");
  ASSERT_EQ(viewer.rows().size(), 4u);
  // Each case gives a playback position in ms, the row indices expected to be lit, and the current
  // and next texts. For example, 1400 + 500 reaches 1900, so row 1 ("b") is lit and "c" is next.
  // 2499 + 500 = 2999 stays on "b", and 2500 reaches 3000.
  struct Case {
    int position;
    std::vector<int> rows;
    const char *current, *next;
  } cases[] = {{-1, {0}, "a", ""},  {0, {0}, "a", ""},        {500, {0}, "a", "b"},
               {1400, {1}, "b", "c"}, {2499, {1}, "b", "c"}, {2500, {3}, "c", ""}, {900000, {3}, "c", ""}};
  for (const auto& c : cases) {
    QString current, next;
    viewer.update(c.position, &current, &next);
    EXPECT_EQ(highlighted(), c.rows) << c.position;
    EXPECT_EQ(current, c.current) << c.position;
    EXPECT_EQ(next, c.next) << c.position;
  }
  // timeOfRow gives -1 for an untimed row, for an index past the end (there are 4 rows) and for a
  // negative index.
  EXPECT_EQ(viewer.timeOfRow(2), -1);  // the untimed row
  EXPECT_EQ(viewer.timeOfRow(1), 1900);
  EXPECT_EQ(viewer.timeOfRow(4), -1);
  EXPECT_EQ(viewer.timeOfRow(-1), -1);
}

TEST_F(LyricsViewerTest, ALongLineWrapsIntoTwoRowsThatLightUpTogether) {
  // Four groups of fourteen syllables each, too wide for 300 pixels, so the line must wrap.
  const QString line = QString("가나다라마바사아자차카타파하 ").repeated(4).trimmed();
  viewer.loadSynchronised(QStringLiteral("({\"1000\":\"short\",\"2000\":\"%1\",\"3000\":\"end\"});").arg(line));
  ASSERT_EQ(viewer.rows().size(), 4u);
  EXPECT_EQ(viewer.rows()[1].time, 2000);
  EXPECT_EQ(viewer.rows()[2].time, 2000);
  // The two rows joined give the whole line back, so wrapping neither drops nor adds characters.
  EXPECT_EQ(viewer.rows()[1].text + viewer.rows()[2].text, line);
  // The first row holds at least one whole group plus its space, 15 characters.
  EXPECT_GE(viewer.rows()[1].text.size(), 15);
  QString current, next;
  // 1500 + 500 reaches the 2000 ms line, so both of its rows light up, and `current` reports the
  // whole line rather than one row.
  viewer.update(1500, &current, &next);
  EXPECT_EQ(highlighted(), (std::vector<int>{1, 2}));
  EXPECT_EQ(current, line);
  EXPECT_EQ(next, "end");
  // At 500 + 500 = 1000, "short" is sung and the wrapped line is next, again in full.
  viewer.update(500, &current, &next);
  EXPECT_EQ(next, line);
}

TEST_F(LyricsViewerTest, TheSungLineStaysSecondFromTopUnlessTheThumbIsHeld) {
  QString text = "({";
  // Builds 40 lines at 0, 1000, …, 39000 ms, with a comma before every entry except the first.
  for (int i = 0; i < 40; ++i) text += QStringLiteral("%1\"%2\":\"line %3\"").arg(i ? "," : "").arg(i * 1000).arg(i);
  viewer.loadSynchronised(text + "});");
  viewer.update(10000, nullptr, nullptr);
  EXPECT_EQ(viewer.firstVisibleRow(), 9);
  viewer.verticalScrollBar()->setValue(0);  // the member scrolled away: the same line does not pull back
  viewer.update(10150, nullptr, nullptr);
  EXPECT_EQ(viewer.firstVisibleRow(), 0);
  viewer.verticalScrollBar()->setSliderDown(true);
  viewer.update(20000, nullptr, nullptr);
  EXPECT_EQ(viewer.firstVisibleRow(), 0);
  viewer.verticalScrollBar()->setSliderDown(false);
  viewer.update(21000, nullptr, nullptr);
  EXPECT_EQ(viewer.firstVisibleRow(), 20);
  // A negative position scrolls back to the top.
  viewer.update(-1, nullptr, nullptr);
  EXPECT_EQ(viewer.firstVisibleRow(), 0);
}

TEST_F(LyricsViewerTest, PlainLyricsAreUntimedAndEmptyTextsChangeNothing) {
  // "<br>" splits the text into rows, and the empty piece between two breaks stays as a row of its
  // own.
  viewer.loadPlain("one<br>two<br><br>four");
  EXPECT_FALSE(viewer.synchronised());
  ASSERT_EQ(viewer.rows().size(), 4u);
  EXPECT_EQ(viewer.rows()[3].text, "four");
  EXPECT_EQ(viewer.timeOfRow(0), -1);
  // Empty input leaves the rows from the earlier load in place.
  viewer.loadSynchronised("");
  viewer.loadPlain("");
  EXPECT_EQ(viewer.rows().size(), 4u);
  // Both CRLF and LF end a line, and the text after the last newline makes a third, empty row.
  viewer.loadPlainLines("a\r\nb\n");
  ASSERT_EQ(viewer.rows().size(), 3u);
  EXPECT_EQ(viewer.rows()[0].text, "a");
  QString current = "x", next = "y";
  // Untimed rows empty both out-strings, even though they held text before the call.
  viewer.update(1000, &current, &next);
  EXPECT_TRUE(current.isEmpty());
  EXPECT_TRUE(next.isEmpty());
  viewer.clear();
  viewer.update(1000, &current, &next);  // no rows at all
  EXPECT_TRUE(current.isEmpty());
}

TEST_F(LyricsViewerTest, MalformedLyricsShowWithoutHarm) {
  // Unordered and duplicate times: the highlight follows the text order and never crashes.
  viewer.loadSynchronised(R"({"3000":"c","1000":"a","1000":"a again","99999999999":"never","x":"y"})");
  QString current, next;
  viewer.update(3000, &current, &next);
  EXPECT_EQ(current, "aa again");
  EXPECT_EQ(next, "never");
  viewer.update(1000, &current, &next);
  EXPECT_EQ(current, "aa again");
  // A megabyte of ampersands on one line stays two rows.
  viewer.loadSynchronised("{\"1\":\"" + QString(1 << 20, u'&') + "\"}");
  EXPECT_EQ(viewer.rows().size(), 2u);
  viewer.show();
  QTest::qWait(1);
  // Renders the one-megabyte row off screen; the test only asks that this completes.
  viewer.grab();  // paints without trouble
}

// Delivers the engine's position reports to the viewer the way the main window does.
class PositionFeed : public platform::MessageHandler {
public:
  // Registers this object as a window on its own message loop and makes it the engine's main
  // window, so the engine's position messages arrive in handleMessage. The destructor clears the
  // engine's window before unregistering.
  explicit PositionFeed(LyricsViewer& v) : viewer_(v) {
    hwnd_ = platform::registerWindow(this, &loop_);
    audio::setMainWindow(hwnd_);
  }
  ~PositionFeed() override {
    audio::setMainWindow(0);
    platform::unregisterWindow(hwnd_);
  }
  // The WPARAM carries the reported position, and clock_ turns it into the time passed to the
  // viewer. seen_ records each change of the current line once, in order.
  platform::LRESULT handleMessage(std::uint32_t msg, platform::WPARAM w, platform::LPARAM) override {
    if (msg != audio::UM_PLAY_POSITION) return 0;
    QString current;
    viewer_.update(clock_.onPositionReport(static_cast<int>(w)), &current, nullptr);
    if (seen_.empty() || seen_.back() != current) seen_.push_back(current);
    return 0;
  }
  // Runs the platform loop until `done` holds or `limit` passes. Qt events are processed on each
  // check, so painting and signals keep flowing while the loop waits.
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return loop_.runUntil(
        [&] {
          QCoreApplication::processEvents();
          return done();
        },
        limit);
  }
  platform::WindowHandle hwnd() const { return hwnd_; }
  std::vector<QString> seen_;
  lyrics::LyricsClock clock_;

private:
  LyricsViewer& viewer_;
  platform::MessageLoop loop_;
  platform::WindowHandle hwnd_ = 0;
};

TEST_F(LyricsViewerTest, TheHighlightMovesWithAPlayingSongAndADoubleClickSeeksIt) {
  testsupport::TempDir dir;
  // A six-second tone played on a null output device, so the test needs no sound hardware.
  ASSERT_TRUE(testsupport::makeTone(dir.file("song.ogg"), 6.0));
  soundlib::SoundLibrary lib(soundlib::OutputConfig::of(soundlib::OutputKind::Null));
  LocalPlayer player(lib);
  PositionFeed feed(viewer);
  ASSERT_TRUE(player.InitDevice(feed.hwnd()));
  PlayItem item;
  item.fileURI_ = dir.file("song.ogg");
  item.duration_ = 6;
  viewer.loadSynchronised(R"(({"0":"one","1000":"two","2000":"three","3000":"four","5500":"five"});)");
  // The viewer reports milliseconds and the player seeks in whole seconds: 1000 ms becomes second
  // 1. The clock is reset so it restarts from the reports after the seek.
  QObject::connect(&viewer, &LyricsViewer::seekRequested, [&](int ms) {
    player.seek(ms / 1000);
    feed.clock_.reset();
  });
  viewer.show();
  ASSERT_EQ(player.open(&item, true), 1);
  ASSERT_EQ(player.Start(), 1);
  ASSERT_TRUE(feed.waitFor([&] { return !feed.seen_.empty() && feed.seen_.back() == "four"; }, 8s));
  // All four lines were seen in order; none was skipped or repeated.
  EXPECT_EQ(feed.seen_, (std::vector<QString>{"one", "two", "three", "four"}));

  // Row 1 ("two", 1000 ms) is on screen: a double click takes the song back to second 1.
  const int row = 1 - viewer.firstVisibleRow();
  ASSERT_GE(row, 0);
  QTest::mouseDClick(viewer.viewport(), Qt::LeftButton, {}, QPoint(60, row * LyricsViewer::kRowHeight + 12));
  // Reads the stream position in seconds from the sound library right after the double click.
  const double at = lib.channelBytes2Seconds(player.stream(), lib.channelGetPosition(player.stream()));
  EXPECT_GE(at, 1.0);
  EXPECT_LT(at, 1.5);
  feed.seen_.clear();
  // Playback resumes from second 1: "two" comes first, then "three".
  ASSERT_TRUE(feed.waitFor([&] { return !feed.seen_.empty() && feed.seen_.back() == "three"; }, 4s));
  EXPECT_EQ(feed.seen_.front(), "two");
  player.Stop();
}

}  // namespace
