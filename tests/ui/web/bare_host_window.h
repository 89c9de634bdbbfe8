/*
 * Acts as the main window around the catalogue web view for tests: it opens a store database,
 * builds ZemyoMusicCore on it with a store-backed song queue and itself as the window side, and
 * gives the view the whole window with no margins. Most WindowSide and WebViewOwner callbacks
 * become a short string appended, under a mutex, to an event list. callScript forwards to the
 * view, webCore returns the core, and several callbacks do nothing. Tests read the list through
 * events, has, hasPrefix and count, and clear it between steps.
 */
#pragma once
// A bare main window for the catalogue view: it implements the window side of the member and
// catalogue flows and the view's owner interface by recording what it is asked, runs the real
// ZemyoMusicCore on a real store, and lays the view out as the only thing in it. Tests, the
// benchmark and the screenshot tool drive the view through it.
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/song_engine.h"
#include "app/core/song_queue.h"
#include "app/core/window_side.h"
#include "app/core/zemyo_music_core.h"
#include "store/cppsqlite3_db.h"
#include "store/store_startup.h"
#include "ui/web/web_view_owner.h"
#include "ui/web/zemyo_music_web_view.h"

namespace webtest {

class BareHostWindow : public QWidget, public core::WindowSide, public ui::web::WebViewOwner {
public:
  // Members are built in declaration order, so db_ exists but is not yet open when queue_ takes
  // it. The database is opened in the body and the core is made after that. A failed open does not
  // stop construction, so callers check opened().
  BareHostWindow(const std::string& databaseFile, core::SongEngine& engine) : queue_(db_, *this) {
    opened_ = store::openOrRecover(db_, databaseFile, nullptr);
    core_ = std::make_unique<core::ZemyoMusicCore>(db_, *this, queue_, engine);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new ui::web::ZemyoMusicWebView(*this, this);
    layout->addWidget(view_);
    resize(1080, 720);
  }
  // The view, which has this window as its owner, is deleted before the core is released, and both
  // happen before the QWidget base deletes any remaining children.
  ~BareHostWindow() override {
    delete view_;
    core_.reset();
  }

  bool opened() const { return opened_; }
  ui::web::ZemyoMusicWebView& view() { return *view_; }
  core::ZemyoMusicCore& core() { return *core_; }
  CppSQLite3DB& db() { return db_; }

  // ---- WindowSide ----
  void showMessage(const std::string& text) override { add("message:" + text); }
  // Like confirm and showLoginNotice, this records the text and answers no (false, or Cancel), so
  // flows take their declining path without a dialog.
  bool showMessageWithRetry(const std::string& text, const std::string&) override {
    add("retry:" + text);
    return false;
  }
  bool confirm(const std::string& text, const std::string&, const std::string&) override {
    add("confirm:" + text);
    return false;
  }
  // post records the message and its first parameter only; send records all three.
  void post(std::uint32_t msg, std::uintptr_t w, std::intptr_t) override {
    add("post:" + std::to_string(msg) + ":" + std::to_string(w));
  }
  void send(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) override {
    add("send:" + std::to_string(msg) + ":" + std::to_string(w) + ":" + std::to_string(l));
  }
  void callScript(const std::string& code, const std::string& data) override { view_->callJavaScript(code, data); }
  void setWaitCursor(bool) override {}
  void showLoginDialog() override { add("loginDialog"); }
  void closeLoginDialog() override { add("closeLoginDialog"); }
  void focusLoginField(LoginField) override {}
  core::DialogEnd showLoginNotice(bool&) override {
    add("loginNotice");
    return core::DialogEnd::Cancel;
  }
  void setLikeHint(const std::string&) override {}
  void showStoppedState() override { add("stopped"); }
  void showSongStarted(PlayItem*) override { add("songStarted"); }
  void showSongNotification(PlayItem*) override {}
  void showPreviewNotice() override {}
  void notifyDeskBand(bool) override {}
  void stopVideo() override {}

  // ---- WebViewOwner ----
  core::ZemyoMusicCore& webCore() override { return *core_; }
  // Records "songsPlayed:" or "songsAdded:" plus "first" or "none" depending on whether a first
  // item was passed.
  void songsAddedFromWeb(PlayItem* first, bool played) override {
    add(std::string(played ? "songsPlayed:" : "songsAdded:") + (first ? "first" : "none"));
  }
  void addVideosFromWeb(const std::string& ids, bool play) override { add((play ? "playVideos:" : "addVideos:") + ids); }
  void runDownloadWindow(const std::string& request) override { add("download:" + request); }
  void showWebNotice(const std::string& text) override { add("notice:" + text); }
  void signInWanted() override { add("signInWanted"); }
  void pageLoaded(const std::string&, bool) override { add("pageLoaded"); }
  void pageLoadFailed(int error) override { add("pageLoadFailed:" + std::to_string(error)); }
  void setWebWaitCursor(bool on) override { add(on ? "wait:on" : "wait:off"); }
  void keyInPage(int key, bool down) override { add("key:" + std::to_string(key) + (down ? ":down" : ":up")); }
  void wheelVolume(int delta) override { add("wheel:" + std::to_string(delta)); }

  // ---- what was asked ----
  std::vector<std::string> events() const {
    // Returns a copy taken under the lock, so has, hasPrefix and count each work on a snapshot
    // while other threads may keep adding.
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool has(const std::string& event) const {
    auto e = events();
    return std::find(e.begin(), e.end(), event) != e.end();
  }
  // rfind with position 0 matches only at the start, so "pageLoadFailed:" matches
  // "pageLoadFailed:5" but not "xpageLoadFailed:".
  bool hasPrefix(const std::string& prefix) const {
    for (const auto& e : events())
      if (e.rfind(prefix, 0) == 0) return true;
    return false;
  }
  int count(const std::string& event) const {
    auto e = events();
    return static_cast<int>(std::count(e.begin(), e.end(), event));
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

private:
  // Every append goes through here, under the same mutex that events() and clear() take.
  void add(std::string e) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(e));
  }

  CppSQLite3DB db_;
  bool opened_ = false;
  core::StoreSongQueue queue_;
  std::unique_ptr<core::ZemyoMusicCore> core_;
  ui::web::ZemyoMusicWebView* view_ = nullptr;
  // Mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

}  // namespace webtest
