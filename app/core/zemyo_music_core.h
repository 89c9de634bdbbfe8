#pragma once
// The main window's member and catalogue operations without the window: sign-in in its three
// forms and sign-out, the page's member callbacks, adding catalogue songs, the play procedure of
// a song with its stream-information decisions and the daily play limit, lyrics, like, my album,
// play-list synchronisation and the start statistics. Runs on the main thread; everything the
// window shows or is told goes through WindowSide. Only the lyrics fetch runs on threads of its
// own, and its result is applied on the main thread when the window relays 0x495 back.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/member_session.h"
#include "app/core/song_engine.h"
#include "app/core/song_queue.h"
#include "app/core/window_side.h"
#include "net/api/member_login.h"
#include "net/api/start_statistics.h"

class CppSQLite3DB;
class MonitorChannel;
struct PlayItem;

namespace core {

class ZemyoMusicCore {
public:
  ZemyoMusicCore(CppSQLite3DB& db, WindowSide& window, SongQueue& queue, SongEngine& engine);
  ~ZemyoMusicCore();
  ZemyoMusicCore(const ZemyoMusicCore&) = delete;
  ZemyoMusicCore& operator=(const ZemyoMusicCore&) = delete;

  // The monitor channel, when the window created one: session text and last action go there.
  void setMonitorChannel(MonitorChannel* channel) { monitor_ = channel; }

  MemberSession& session() { return session_; }
  int playLimit() const { return nStreamMusicPlayMax_; }
  PlayItem* songWaitingForCheck() const { return pLastStreamMusicPlayItemByCatcha_; }

  // ---- Sign-in ----
  // The sign-in dialog's "로그인" button; true when the member is signed in (the dialog closed).
  bool loginTyped(const std::string& id, const std::string& password, bool keepSignedIn);
  // Once at start; true when the stored member was signed in again. The request runs on this
  // thread; a caller that keeps its main thread free uses the two halves below instead.
  bool autoLogin();
  // The automatic sign-in's request, or none when no sign-in is due (the setting is off, or the
  // store's user is a guest).
  struct AutoLoginRequest {
    net::ApiRequest request;
    std::uint64_t userChanges;  // the session's user switches when it was made
  };
  std::optional<AutoLoginRequest> autoLoginRequest();
  // Its answer; true when the member is signed in again. An answer that comes after the user was
  // switched meanwhile (a sign-in or sign-out of the member's own) changes nothing.
  bool autoLoginAnswered(const AutoLoginRequest& asked, const net::api::MemberLoginResult& answer);
  // Page callback "207": ticket, id text, provider.
  bool loginFromWeb(const std::string& ticket, const std::string& idText, const std::string& provider);
  // Page callback "213".
  void logout();
  // Page callback "209".
  void adultChecked(const std::string& answer);
  // Page callbacks "219" (the check was passed) and "224" (failed five times).
  void abusingCheckPassed();
  void abusingCheckFailed();
  // Notice kind 1: the sign-in notice, then the sign-in dialog when the member chose OK.
  void showLoginNotice();
  // The sign-in dialog, modal (for "로그인" buttons and commands that need a member).
  void openLoginDialog();
  bool loginDialogOpen() const { return loginDialogOpen_; }

  // The page's bridge for the member callbacks above and the adding commands ("31", "32"),
  // with their log lines; data is the command's text. False for a code this does not handle.
  bool calledFromWeb(const std::string& code, const std::string& data);

  // ---- Catalogue ----
  // The song list for the page's ids into the queue; the first song added, or null.
  PlayItem* requestSongList(const std::string& songIds);
  // Commands "31" (play) and "32" (add only): one store transaction around the batch.
  PlayItem* addMusicFromWeb(const std::string& songIds, bool play);
  // The play procedure of one song: stream information, its decisions, the engine. True when
  // the song started.
  bool playMusicItem(PlayItem* item);
  // 0x495 relayed back to the main thread: the fetched lyrics go into the item and the store.
  void onLyricsReady(PlayItem* item);
  // Waits for every lyrics fetch (tests, shutdown).
  void waitForLyrics();

  void likeCurrentSong();
  bool addToMyAlbum(const std::string& albumId, const std::vector<PlayItem*>& items);
  bool loadMyAlbums();
  bool addToNewAlbum(const std::string& name, const std::vector<PlayItem*>& items);
  bool uploadPlayList();
  bool downloadPlayList();

  // The start statistics, after the automatic sign-in, with the request on this thread.
  int sendStartStatistics(bool storeNewlyCreated, bool autorun);
  // The same in halves: the report (the store switched to the user it is for), and its outcome.
  net::api::StartReport startReport(bool storeNewlyCreated, bool autorun);
  void startReportAnswered(const net::api::StartReport& report, int status);

  // The usage alert kept from the stream information's pay-per-play values.
  const std::string& usageAlertCount() const { return usageAlertCount_; }
  const std::string& usageAlertAmount() const { return usageAlertAmount_; }

private:
  enum class LoginKind { Typed, Web };
  // The answer of a typed or web-page sign-in: messages and follow-ups of a failure.
  void reportLoginFailure(LoginKind kind, const std::string& url, int status, bool parsed, const std::string& code,
                          const std::string& msgCode);
  void refreshMonitorSession();
  // The page keeps showing the member it was last told of: after a start that left the stored
  // member signed out it is told so.
  void tellPageSignedOut();
  void setAutoLogin(bool on);
  void signOut();
  bool startSong(PlayItem* item, bool countOver);
  void fetchPicture(PlayItem* item, const std::string& path82);
  void startLyricsFetch(PlayItem* item);
  bool isKnownItem(const PlayItem* item) const;

  CppSQLite3DB& db_;
  WindowSide& window_;
  SongQueue& queue_;
  SongEngine& engine_;
  MemberSession session_;
  MonitorChannel* monitor_ = nullptr;

  int nStreamMusicPlayMax_ = 0;
  PlayItem* pLastStreamMusicPlayItemByCatcha_ = nullptr;
  bool loginDialogOpen_ = false;
  bool loginNoticeOpen_ = false;
  std::string usageAlertCount_, usageAlertAmount_;

  // Lyrics: the request text and the song of the latest fetch, and what came back.
  struct LyricsResult {
    PlayItem* item = nullptr;
    std::uint64_t generation = 0;
    std::string text;
  };
  std::string lyricsRequest_;
  PlayItem* lyricsItem_ = nullptr;
  std::uint64_t lyricsGeneration_ = 0;
  std::mutex lyricsMutex_;
  std::vector<LyricsResult> lyricsResults_;
  struct LyricsThread {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<LyricsThread> lyricsThreads_;
};

}  // namespace core
