// Purchased songs downloaded from the reference service: the check, the files and their names,
// faults of the file server and names chosen to escape the download folder.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "download/download_batch.h"
#include "support/in_process_service.h"
#include "net/net_fixture.h"

using namespace testsupport;

namespace {

// Signs in before each test, saves and clears the naming switches in Global, and points the
// download folder at a path below a fresh temp directory. TearDown restores every saved switch,
// clears any fault plan and signs out, so each test may change these freely.
class DownloadServiceTest : public ::testing::Test {
protected:
  void SetUp() override {
    env.reset();
    uno = flowtest::signInForRequests("demo");
    auto& g = Global::instance();
    saved = {g.downloadFolder_, g.useAlbumNameAsFileName_, g.useCDNoAsFileName_, g.useArtistNameAsFileName_,
             g.useTrackNoAsFileName_, g.createArtistFolder_};
    // With all four naming switches and the artist folder off, a song's file is named by its title
    // alone, as the first test expects.
    g.useAlbumNameAsFileName_ = g.useCDNoAsFileName_ = g.useArtistNameAsFileName_ = g.useTrackNoAsFileName_ = false;
    g.createArtistFolder_ = false;
    // The download folder sits one level below a folder of its own, so anything written beside
    // it (an escape) is seen.
    folder = root.path() + "/downloads";
    g.downloadFolder_ = folder;
  }
  void TearDown() override {
    auto& g = Global::instance();
    g.downloadFolder_ = saved.folder;
    g.useAlbumNameAsFileName_ = saved.album;
    g.useCDNoAsFileName_ = saved.cd;
    g.useArtistNameAsFileName_ = saved.artist;
    g.useTrackNoAsFileName_ = saved.track;
    g.createArtistFolder_ = saved.artistFolder;
    // A fault plan is set run-wide on the shared service, so it must be cleared here or it would
    // reach later tests.
    env.service().faults().setRunWide(std::nullopt);
    flowtest::signOutOfRequests();
    // The captured application log is printed only when the test has failed.
    if (HasFailure()) std::fprintf(stderr, "application log:\n%s\n", log.text().c_str());
  }

  // Checks, starts and ticks the batch until it finishes (or `seconds` pass).
  DownloadBatch::Tick runBatch(DownloadBatch& batch, const std::string& request, int seconds = 60) {
    // A failed check is only recorded, not fatal, so the batch still starts and the loop still
    // runs to its deadline.
    const auto check = batch.check(request);
    EXPECT_TRUE(check.ok) << check.message;
    batch.start();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    DownloadBatch::Tick t;
    while (std::chrono::steady_clock::now() < until) {
      // Ticks are polled every 20 ms because only tick reports the end. Since finishedNow is true
      // at a single tick, the loop returns on it rather than on any later state.
      t = batch.tick();
      if (t.finishedNow) return t;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // When the deadline passes, the last tick's count and percentage go into the failure message.
    ADD_FAILURE() << "the batch did not finish: " << t.countText << " " << t.percentText;
    return t;
  }

  // One in-process service is shared by all tests, which is why SetUp and TearDown reset and undo
  // what each test changes.
  InProcessService& env = InProcessService::shared();
  nettest::LogCapture log;
  std::string uno;
  testsupport::TempDir root;
  std::string folder;
  struct {
    std::string folder;
    bool album, cd, artist, track, artistFolder;
  } saved{};
};

}  // namespace

TEST_F(DownloadServiceTest, ThreePurchasedSongsLandCompleteUnderTheirNames) {
  std::vector<std::shared_ptr<DownloadItem>> list;
  DownloadManager manager;
  DownloadBatch batch(list, manager);
  // Gulls (30000010) may not be downloaded: it shows "구매불가" and is never fetched.
  const auto t = runBatch(batch, "30000007^320;30000014^320;;30000003^320;30000010^320");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(t.failed, 0);
  EXPECT_EQ(t.percentText, "100%");
  // The item that may not be downloaded keeps its place in the list, ends NotPurchasable, and is
  // not counted as failed.
  EXPECT_EQ(list[3]->state, DownloadItem::NotPurchasable);
  std::set<std::string> expected;
  for (const char* id : {"30000007", "30000014", "30000003"}) {
    const std::string name = env.title(id) + ".mp3";
    expected.insert(name);
    EXPECT_EQ(readFile(folder + "/" + name), env.songBytes(id)) << name;
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i]->state, DownloadItem::Done);
    EXPECT_EQ(list[i]->progress, 100);
    // Numbers run 1 to 3 in request order; the empty entry takes no number.
    EXPECT_EQ(list[i]->number, i + 1);
  }
  // filesBelow gives paths relative to root, so the set must be exactly downloads/<title>.mp3 for
  // each song. This also rules out any leftover temporary file.
  EXPECT_EQ(filesBelow(root.path()), [&] {
    std::set<std::string> s;
    for (const auto& n : expected) s.insert("downloads/" + n);
    return s;
  }()) << "only the three songs, no temporary file";
}

TEST_F(DownloadServiceTest, NamingSettingsAndArtistFolder) {
  auto& g = Global::instance();
  g.useAlbumNameAsFileName_ = g.useCDNoAsFileName_ = g.useArtistNameAsFileName_ = g.useTrackNoAsFileName_ = true;
  g.createArtistFolder_ = true;
  std::vector<std::shared_ptr<DownloadItem>> list;
  DownloadManager manager;
  DownloadBatch batch(list, manager);
  runBatch(batch, "30000007^320");
  ASSERT_EQ(list.size(), 1u);
  // Tidewater: the second track of Harbour Lights by Blue Lantern, CD 1.
  EXPECT_EQ(list[0]->subFolder, "Blue Lantern_Harbour Lights");
  // With all four switches on, the name joins album, CD number, artist, track number and title
  // with underscores. The sub-folder joins artist and album.
  EXPECT_EQ(list[0]->fileName, "Harbour Lights_1_Blue Lantern_2_Tidewater.mp3");
  EXPECT_EQ(readFile(folder + "/Blue Lantern_Harbour Lights/Harbour Lights_1_Blue Lantern_2_Tidewater.mp3"),
            env.songBytes("30000007"));
}

TEST_F(DownloadServiceTest, ADownloadFolderInAMissingMusicFolderIsMadeWithIt) {
  // The default folder lies in a music folder that a fresh account may not have yet.
  folder = root.path() + "/Music/zemyo 받은 파일";
  // Only the setting changes; neither the music folder nor the download folder exists until the
  // batch makes them.
  Global::instance().downloadFolder_ = folder;
  std::vector<std::shared_ptr<DownloadItem>> list;
  DownloadManager manager;
  DownloadBatch batch(list, manager);
  const auto t = runBatch(batch, "30000007^320");
  EXPECT_EQ(t.failed, 0);
  EXPECT_EQ(readFile(folder + "/" + env.title("30000007") + ".mp3"), env.songBytes("30000007"));
}

TEST_F(DownloadServiceTest, HostileNamesStayInsideTheDownloadFolder) {
  auto& g = Global::instance();
  g.useAlbumNameAsFileName_ = g.useArtistNameAsFileName_ = true;
  g.createArtistFolder_ = true;
  // Steps up the tree followed by 300 characters test both escape and the 255-byte limit on one
  // path component.
  const std::string title = "../../escape/" + std::string(300, 'T');
  env.service().api().setDownloadNames("30000007", {title, "../..", "/tmp"});
  env.service().api().setDownloadNames("30000014", {".bashrc", "", "../"});
  std::vector<std::shared_ptr<DownloadItem>> list;
  DownloadManager manager;
  DownloadBatch batch(list, manager);
  const auto t = runBatch(batch, "30000007^320;30000014^320");
  EXPECT_EQ(t.failed, 0);
  const auto files = filesBelow(root.path());
  // Exactly two files below root means nothing was written beside or above downloads, and each
  // song landed once.
  ASSERT_EQ(files.size(), 2u);
  for (const auto& f : files) {
    EXPECT_EQ(f.rfind("downloads/", 0), 0u) << f;
    for (const auto& part : std::filesystem::path(f)) {
      EXPECT_NE(part.string(), "..") << f;
      // No component may start with a dot, which rules out both ".." steps and hidden names such
      // as .bashrc at the start of a file.
      EXPECT_NE(part.string().front(), '.') << f;
      EXPECT_LE(part.string().size(), 255u) << f;
    }
  }
  // "/tmp" + "_" + "../..": separators go, trailing dots go.
  EXPECT_EQ(list[0]->subFolder, "tmp_");
  EXPECT_EQ(readFile(folder + "/" + list[0]->subFolder + "/" + list[0]->fileName), env.songBytes("30000007"));
  EXPECT_EQ(list[1]->subFolder, "___밤의 정원");
  // The dot in .bashrc survives here because it is no longer at the start of the file name.
  EXPECT_EQ(list[1]->fileName, "밤의 정원_.._.bashrc.mp3");
}

TEST_F(DownloadServiceTest, ANulInANameRefusesTheAnswerAndWritesNothing) {
  // The explicit length of 8 keeps the embedded NUL and what follows it, which a plain C string
  // would cut off.
  env.service().api().setDownloadNames("30000007", {std::string("a\0/../b", 8), "", ""});
  std::vector<std::shared_ptr<DownloadItem>> list;
  DownloadManager manager;
  DownloadBatch batch(list, manager);
  const auto r = batch.check("30000007^320");
  // The whole answer is refused, so the list stays empty and nothing is written.
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "곡정보 수신에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다.(P)");
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(filesBelow(root.path()).empty());
}

TEST_F(DownloadServiceTest, AnExistingFileIsNeverReplaced) {
  std::filesystem::create_directories(folder);
  const std::string mine = folder + "/" + env.title("30000007") + ".mp3";
  std::ofstream(mine) << "the member's own file";
  std::vector<std::shared_ptr<DownloadItem>> list;
  DownloadManager manager;
  DownloadBatch batch(list, manager);
  runBatch(batch, "30000007^320");
  EXPECT_EQ(readFile(mine), "the member's own file");
  // The new file gets " (1)" before its extension instead of overwriting the existing one.
  EXPECT_EQ(list[0]->fileName, env.title("30000007") + " (1).mp3");
  EXPECT_EQ(readFile(folder + "/" + list[0]->fileName), env.songBytes("30000007"));
}

TEST_F(DownloadServiceTest, AFileServerFaultFailsTheSongAndLeavesNoFile) {
  const std::string bytes = env.songBytes("30000007");
  // The song must be large enough that half its size is a real point in the middle of a transfer.
  ASSERT_GT(bytes.size(), 1000u);
  const std::string half = std::to_string(bytes.size() / 2);
  struct Case {
    std::string fault;
    const char* what;
  } cases[] = {
      {"drop=" + half + "&times=1", "reset at 50 %"},
      {"short=" + half + "&times=1", "closed at 50 %"},
      {"status=404&times=1", "404"},
      {"status=206&times=1", "206"},
  };
  // Each case runs a fresh two-song batch with a plan that fires once, so only the first song
  // meets the fault and the second is expected to complete.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    env.service().faults().setRunWide(service::FaultPlan::parse(c.fault, error));
    std::vector<std::shared_ptr<DownloadItem>> list;
    DownloadManager manager;
    DownloadBatch batch(list, manager);
    const auto t = runBatch(batch, "30000007^320;30000014^320");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->state, DownloadItem::Failed);
    EXPECT_EQ(t.failed, 1);
    EXPECT_NE(t.failureMessage.find("(1곡)"), std::string::npos);
    // The next song is not disturbed; the failed one left nothing, not even a partial file.
    EXPECT_EQ(list[1]->state, DownloadItem::Done);
    EXPECT_EQ(filesBelow(root.path()), std::set<std::string>{"downloads/" + env.title("30000014") + ".mp3"});
    // The folder is removed after each case so the next case's file set starts empty.
    std::filesystem::remove_all(folder);
  }
}

TEST_F(DownloadServiceTest, AStalledTransferTimesOutAndAStopRemovesThePartialFile) {
  std::string error;
  // The manager here is built with 300 and the plan stalls once after 1000 bytes. The test expects
  // the timeout path, logged as DownloadManager::Timeout, with no file left.
  env.service().faults().setRunWide(service::FaultPlan::parse("stall=3&stall_at=1000&times=1", error));
  std::vector<std::shared_ptr<DownloadItem>> list;
  DownloadManager manager(300);
  DownloadBatch batch(list, manager);
  const auto t = runBatch(batch, "30000007^320");
  EXPECT_EQ(list[0]->state, DownloadItem::Failed);
  EXPECT_TRUE(log.contains("DownloadManager::Timeout"));
  EXPECT_EQ(filesBelow(root.path()), std::set<std::string>{});

  // Closing the window in the middle of a transfer (the session reads in blocks of 64 KiB: the
  // stall comes after the first ones).
  env.service().faults().setRunWide(service::FaultPlan::parse("stall=5&stall_at=300000&times=1", error));
  std::vector<std::shared_ptr<DownloadItem>> again;
  // This batch is driven by hand rather than by runBatch, because it must be stopped while a
  // transfer is in flight.
  DownloadManager patient;
  DownloadBatch second(again, patient);
  ASSERT_TRUE(second.check("30000007^320").ok);
  second.start();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits up to 10 seconds, in 10 ms steps, for the first item to reach Downloading, so the close
  // below lands mid-transfer.
  while (again[0]->state != DownloadItem::Downloading && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(again[0]->state, DownloadItem::Downloading);
  // While downloading, exactly one file exists below root: the partial one, which the test expects
  // to be hidden.
  EXPECT_EQ(filesBelow(root.path()).size(), 1u) << "the hidden partial file";
  // close empties the list and removes the partial file, as the two checks that follow show.
  second.close();
  EXPECT_TRUE(again.empty());
  EXPECT_EQ(filesBelow(root.path()), std::set<std::string>{});
}

TEST_F(DownloadServiceTest, CheckFailuresGiveTheTextsWithTheirCodes) {
  std::vector<std::shared_ptr<DownloadItem>> list;
  DownloadManager manager;
  DownloadBatch batch(list, manager);
  // A guest is refused by the service with its own code.
  flowtest::signOutOfRequests();
  auto r = batch.check("30000007^320");
  EXPECT_FALSE(r.ok);
  // The service's own code goes inside the parentheses, and it must not be "0".
  EXPECT_EQ(r.message, "곡정보 수신에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다.(" + r.retCode + ")");
  EXPECT_NE(r.retCode, "0");
  EXPECT_FALSE(r.offerRetry);
  EXPECT_TRUE(list.empty());

  // Nobody listens: 520, with the offer to ask again.
  Global::instance().apiHost_ = "127.0.0.1:1";
  r = batch.check("30000007^320");
  EXPECT_EQ(r.status, 520);
  EXPECT_EQ(r.message, "곡정보 수신에 실패하였습니다.\n잠시 후 다시 시도해 주시기 바랍니다.(520)");
  EXPECT_TRUE(r.offerRetry);
}
