/*
 * Gives each core test a ZemyoMusicCore wired to recording fakes. RecordingWindow turns every
 * window request into a text event and answers dialogs from queued answers. RecordingEngine
 * records what it is asked to open, start and stop. CoreTest builds a store from the template in a
 * temporary folder, with settings pointed at the shared reference service. Tests drive the core,
 * then compare events(), messages(), engine.calls and requestCount with what they expect; signIn
 * and add clear the window's events so that only later ones count.
 */
#pragma once
// The main window's flows driven without a window: a window side that records what it is asked
// to show and answers dialogs from a script, an engine that records what the play procedure asks
// of it, a fresh store and settings in a private folder, and the reference service.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/song_engine.h"
#include "app/core/song_queue.h"
#include "app/core/window_messages.h"
#include "app/core/window_side.h"
#include "app/core/zemyo_music_core.h"
#include "settings/global.h"
#include "net/api/service_env.h"
#include "store/cppsqlite3_db.h"
#include "store/store_startup.h"
#include "support/temp_dir.h"
#include "vexil/log.h"

namespace coretest {

// One recorded post or send; sent tells the synchronous send apart from the queued post.
struct Post {
  std::uint32_t msg;
  std::uintptr_t wParam;
  std::intptr_t lParam;
  bool sent;
};

// Every access to events_ and posts_ takes mutex_, and readers get copies, so a read never sees a
// list while it is being changed.
class RecordingWindow : public core::WindowSide {
public:
  void showMessage(const std::string& text) override { add("message:" + text); }
  bool showMessageWithRetry(const std::string& text, const std::string& retryButton) override {
    add("retry:" + text + "|" + retryButton);
    bool answer = false;
    // Queued answers are used front first; when none are left, the dialog answers false.
    if (!retryAnswers.empty()) {
      answer = retryAnswers.front();
      retryAnswers.pop_front();
    }
    // onRetry runs after the answer is taken, letting a test change state while the dialog would
    // be open.
    if (onRetry) onRetry();
    return answer;
  }
  bool confirm(const std::string& text, const std::string& ok, const std::string& cancel) override {
    add("confirm:" + text + "|" + ok + "|" + cancel);
    bool answer = false;
    if (!confirmAnswers.empty()) {
      answer = confirmAnswers.front();
      confirmAnswers.pop_front();
    }
    return answer;
  }
  // post and send go to both lists: posts_ keeps the raw values, events_ a text form for order
  // checks such as indexOf.
  void post(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) override {
    std::lock_guard lock(mutex_);
    posts_.push_back({msg, w, l, false});
    events_.push_back("post:" + std::to_string(msg) + ":" + std::to_string(w));
  }
  void send(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) override {
    std::lock_guard lock(mutex_);
    posts_.push_back({msg, w, l, true});
    events_.push_back("send:" + std::to_string(msg) + ":" + std::to_string(w) + ":" + std::to_string(l));
  }
  void callScript(const std::string& code, const std::string& data) override { add("script:" + code + ":" + data); }
  void setWaitCursor(bool on) override { add(on ? "wait:on" : "wait:off"); }
  void showLoginDialog() override {
    add("loginDialog");
    if (onLoginDialog) onLoginDialog();
  }
  void closeLoginDialog() override { add("closeLoginDialog"); }
  void focusLoginField(LoginField f) override { add(f == LoginField::Id ? "focus:id" : "focus:password"); }
  core::DialogEnd showLoginNotice(bool& dontShowToday) override {
    add("loginNotice");
    dontShowToday = noticeCheck;
    return noticeEnd;
  }
  void setLikeHint(const std::string& text) override { add("likeHint:" + text); }
  void showStoppedState() override { add("stopped"); }
  void showSongStarted(PlayItem*) override { add("songStarted"); }
  void showSongNotification(PlayItem*) override { add("notification"); }
  void showPreviewNotice() override { add("previewNotice"); }
  void notifyDeskBand(bool playing) override { add(playing ? "deskband:1" : "deskband:0"); }
  void stopVideo() override { add("stopVideo"); }

  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<Post> posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
  }
  bool has(const std::string& event) const {
    auto e = events();
    return std::find(e.begin(), e.end(), event) != e.end();
  }
  // Only showMessage events, with their 8-character "message:" prefix removed.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& e : events())
      if (e.rfind("message:", 0) == 0) out.push_back(e.substr(8));
    return out;
  }
  // Position of the first event equal to `event`, or -1.
  int indexOf(const std::string& event) const {
    auto e = events();
    auto it = std::find(e.begin(), e.end(), event);
    return it == e.end() ? -1 : static_cast<int>(it - e.begin());
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
    posts_.clear();
  }

  std::deque<bool> retryAnswers, confirmAnswers;
  std::function<void()> onRetry, onLoginDialog;
  bool noticeCheck = false;
  core::DialogEnd noticeEnd = core::DialogEnd::Cancel;

private:
  void add(std::string e) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(e));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<Post> posts_;
};

class RecordingEngine : public core::SongEngine {
public:
  bool hasOutputDevice() override { return device; }
  int open(PlayItem* item, bool load) override {
    // Records the media id, or the file URI for an item without one, plus whether loading was
    // asked.
    calls.push_back("open:" + (item->mediaId_.empty() ? item->fileURI_ : item->mediaId_) + (load ? ":load" : ":noload"));
    opened = item;
    return openResult;
  }
  int start() override {
    calls.push_back("start");
    return 1;
  }
  void stop() override { calls.push_back("stop"); }

  bool device = true;
  int openResult = 1;
  PlayItem* opened = nullptr;
  std::vector<std::string> calls;
};

class CoreTest : public ::testing::Test {
protected:
  // Settings are loaded from a fresh ini in the temporary folder before being pointed at the
  // service, and the fixed choices below override whatever the load gave, so each test starts
  // alike.
  void SetUp() override {
    env.reset();
    Global::instance().load(dir.file("zemyomusic.ini"), dir.path());
    env.pointSettingsAtService();
    auto& g = Global::instance();
    g.autoLogin_ = false;
    g.allowDuplication_ = true;
    g.repeat_ = Global::RepeatNone;
    g.random_ = false;
    g.playAddType_ = Global::AddLast;
    g.notShowTodayToLogin_ = 0;
    vexil::Log::instance().setPath(dir.file("test.log"));
    vexil::Log::instance().setEnabledFlag(&logOn_);
    dbPath = dir.file("zemyomusic.dat");
    // The file does not exist yet, so openOrRecover writes the template there; no sink is given
    // because no message is expected.
    ASSERT_TRUE(store::openOrRecover(db, dbPath, nullptr));
    makeCore();
  }
  void TearDown() override {
    // The core goes first, while the db, window and engine it was built on still exist and logging
    // is still on.
    core.reset();
    vexil::Log::instance().setEnabledFlag(nullptr);
    vexil::Log::instance().setPath("");
  }
  void makeCore() {
    // The old core is destroyed before the new one is made, so two cores never share db, window,
    // queue and engine at once.
    core.reset();
    core = std::make_unique<core::ZemyoMusicCore>(db, window, queue, engine);
  }
  std::string logText() const { return dir.read("test.log"); }
  bool logHas(const std::string& s) const { return logText().find(s) != std::string::npos; }

  void signIn(const std::string& id) {
    ASSERT_TRUE(core->loginTyped(id, "zemyo1234", false)) << id;
    window.clear();
  }
  // Adds catalogue songs (semicolon list) without playing; returns the items in list order.
  std::vector<PlayItem*> add(const std::string& ids) {
    // false: the songs are added without playing; the window events are then cleared so a test
    // sees only what follows.
    core->addMusicFromWeb(ids, false);
    window.clear();
    return db.playList_;
  }
  std::size_t requestCount(const std::string& path) { return env.requests(path).size(); }

  flowtest::ServiceEnv& env = flowtest::ServiceEnv::shared();
  testsupport::TempDir dir;
  std::atomic<bool> logOn_{true};
  std::string dbPath;
  // Declared before window, engine, queue and core, so it outlives them, because members are
  // destroyed in reverse order; queue is built from db and window, which must already be
  // constructed.
  CppSQLite3DB db;
  RecordingWindow window;
  RecordingEngine engine;
  core::StoreSongQueue queue{db, window};
  std::unique_ptr<core::ZemyoMusicCore> core;
};

inline constexpr const char* kLogin = "/pcplayer/auth/j_Member_Login.json";
inline constexpr const char* kStreamInfo = "/pcplayer/player/jStmInfo.json";
inline constexpr const char* kSongList = "/pcplayer/player/jPlayerSongList.json";

}  // namespace coretest
