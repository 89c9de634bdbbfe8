#pragma once
// The service's state in SQLite: members with salted password hashes and failure counts, their
// sign-in sessions, likes, my albums, the synchronised play list, web-page sign-in tickets and
// purchase downloads. One connection behind one lock: the service has few peers.
#include <sqlite3.h>

#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/config.h"
#include "service/encoder.h"
#include "service/json.h"

namespace service {

struct Member {
  std::string id;
  std::string uno;
  bool adult = false;
  bool adultConfirmed = false;
  bool withdrawn = false;
  bool under14 = false;
  bool pwChange = false;
  bool plan = true;            // holds a streaming plan: full songs instead of previews
  std::string notice;          // non-empty: sign-in answers I00006 with this text
  int abusingCount = -1;       // stmAbusingCnt; -1: not sent
  int countedPlays = -1;       // a plan of counted plays: how many it starts with; -1: none
  int failures = 0;
};

struct Session {
  std::string token;
  std::string uno;
  std::string sid;
  std::time_t issued = 0;
  std::time_t lastStream = 0;
};

struct SignInOutcome {
  std::string code;  // "A00001" on success, else an I000xx code
  Member member;
  Session session;
};

struct PurchaseFile {
  std::string songId;
  AudioFormat format = AudioFormat::Mp3_320;
};

struct MyAlbum {
  std::string id;
  std::string title;
  int songCount = 0;
};

struct AddSongsOutcome {
  bool albumFound = false;
  bool overCap = false;
  int added = 0;
  int overlapping = 0;
};

class MemberStore {
public:
  static constexpr int kMaxAlbumSongs = 1000;

  MemberStore(std::string path, std::vector<MemberSeed> extraMembers);
  ~MemberStore();
  MemberStore(const MemberStore&) = delete;
  MemberStore& operator=(const MemberStore&) = delete;

  bool open(std::string& error);
  // Drops everything and seeds the demo members again.
  bool reset(std::string& error);

  SignInOutcome signIn(const std::string& id, const std::string& password);
  // The web page's sign-in: a ticket it issued (uxt), the member id text (uxn) and the
  // provider letter (uxd).
  SignInOutcome signInWithTicket(const std::string& ticket, const std::string& idText, const std::string& provider);
  std::string issueTicket(const std::string& memberId, const std::string& provider);
  // The web host's external-account page: the account's password, checked without counting
  // failures (the external provider keeps its own) and without starting a session.
  bool passwordMatches(const std::string& id, const std::string& password);

  std::optional<Session> session(const std::string& token);
  std::optional<Member> memberByUno(const std::string& uno);
  // A take-over: a pending token handed out with A00003 becomes this member's session; every
  // other session of the member ends.
  std::string offerTakeOver(const std::string& uno, const std::string& fromToken);
  bool acceptTakeOver(const std::string& token, const std::string& uno, const std::string& sid);
  void noteStream(const std::string& token);
  // True when another session of the same member streamed within `minutes`.
  bool otherRecentStream(const std::string& uno, const std::string& token, int minutes);

  // Likes: false when the state was already the requested one.
  bool setLike(const std::string& uno, const std::string& songId, bool liked);
  bool liked(const std::string& uno, const std::string& songId);

  std::vector<MyAlbum> albums(const std::string& uno);
  std::string createAlbum(const std::string& uno, const std::string& title);
  AddSongsOutcome addToAlbum(const std::string& uno, const std::string& albumId, const std::vector<std::string>& songIds);
  std::vector<std::string> albumSongs(const std::string& albumId);

  // The play list kept for the member: song ids ("0" for a local file) and paths ("N" or a path).
  void setSyncList(const std::string& uno, const std::vector<std::string>& ids, const std::vector<std::string>& paths);
  bool syncList(const std::string& uno, std::vector<std::string>& ids, std::vector<std::string>& paths);

  std::string issuePurchase(const std::string& uno, const PurchaseFile& file);
  bool purchaseFile(const std::string& ticket, PurchaseFile& file);

  Json json();

private:
  bool createSchema(std::string& error);
  bool seed(std::string& error);
  bool addMember(const MemberSeed& seed, std::string& error);
  bool exec(const char* sql, std::string& error);
  std::optional<Member> loadMember(const char* column, const std::string& value);
  Session newSession(const Member& member);
  // The answer to a sign-in whose credentials matched; the caller holds the lock.
  SignInOutcome admit(const Member& member);

  std::string path_;
  std::vector<MemberSeed> extra_;
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
};

std::string randomHex(int bytes);

}  // namespace service
