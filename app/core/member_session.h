#pragma once
// The signed-in member as the player keeps it: the session values in the store's current-user
// record (Uno, Token, Sid, LastLoginTime, written to the database by changeUser) plus the flags of
// the last sign-in answer, which live only in memory. It also hands the session values to the
// request side: requests are made on other threads too (the stream-log sender), so they read a
// copy published under a lock instead of the store's fields.
#include <cstdint>
#include <mutex>
#include <string>

#include "net/api/member_login.h"
#include "net/session_key.h"

class CppSQLite3DB;

namespace core {

class MemberSession {
public:
  explicit MemberSession(CppSQLite3DB& db);
  ~MemberSession();
  MemberSession(const MemberSession&) = delete;
  MemberSession& operator=(const MemberSession&) = delete;

  // A member is current: the store's signed-in flag on a member record.
  bool signedIn() const;
  bool adult() const { return adult_; }
  bool adultConfirmed() const { return adultConfirmed_; }
  bool memConf() const { return memConf_; }
  bool memProd() const { return memProd_; }
  bool passwordChange() const { return passwordChange_; }
  void setAdultChecked(bool yes) { adult_ = adultConfirmed_ = yes; }

  // Puts a successful answer's values in place (flags here, Uno/Token/Sid and the sign-in time
  // now in the store's record) without switching the store's user.
  // The automatic sign-in keeps the stored sign-in time (`keepSignInTime`).
  void storeSignIn(const net::api::MemberData& data, bool keepSignInTime = false);
  // The store switches to `memberId` (empty: back to the guest record); then published.
  void changeUser(const std::string& memberId);
  // How many times the user was switched: an answer to a request made before a switch is not
  // for the user now current.
  std::uint64_t userChanges() const { return userChanges_; }
  // The take-over token becomes the member's Token.
  void changeToken(const std::string& token);
  // Marks the stored member as signed in after the automatic sign-in confirmed the session.
  void markSignedIn();
  void clearFlags();

  // Copies the store's session values for the request side; call after any change of them.
  void publish();
  net::SessionValues values() const;

  // "%04d%02d%02d%02d%02d%02d" of the local time now.
  static std::string signInTimeNow();

private:
  CppSQLite3DB& db_;
  std::uint64_t userChanges_ = 0;  // main thread
  bool adult_ = false, adultConfirmed_ = false, memConf_ = false, memProd_ = false, passwordChange_ = false;
  mutable std::mutex mutex_;
  net::SessionValues published_;
};

}  // namespace core
