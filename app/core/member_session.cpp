/*
 * Keeps the member session in the store and hands a lock-guarded copy of it to requests made on
 * any thread. The constructor publishes once and registers values() as the session-values
 * provider, and the destructor clears that registration. changeUser, changeToken and markSignedIn
 * end with publish(). storeSignIn only writes the store, leaving the publish to the changeUser or
 * markSignedIn that follows it at sign-in.
 */
#include "app/core/member_session.h"

#include <cstdio>
#include <ctime>

#include "store/cppsqlite3_db.h"

namespace core {

MemberSession::MemberSession(CppSQLite3DB& db) : db_(db) {
  publish();
  net::setSessionValuesProvider([this] { return values(); });
}

MemberSession::~MemberSession() { net::setSessionValuesProvider(nullptr); }

// Both conditions must hold. A set flag on a record with user id below 2 still counts as a guest.
bool MemberSession::signedIn() const { return db_.signedIn_ != 0 && db_.userId_ >= 2; }

void MemberSession::storeSignIn(const net::api::MemberData& d, bool keepSignInTime) {
  adult_ = d.adult;
  adultConfirmed_ = d.adultConfirmed;
  memConf_ = d.memConf;
  memProd_ = d.memProd;
  passwordChange_ = d.passwordChange;
  db_.uno_ = d.uno;
  db_.token_ = d.token;
  db_.sid_ = d.memberId;
  // The automatic sign-in passes true and keeps the time already stored.
  if (!keepSignInTime) db_.lastLoginTime_ = signInTimeNow();
}

void MemberSession::changeUser(const std::string& memberId) {
  db_.changeUser(memberId);
  ++userChanges_;
  // Switching to the guest clears the in-memory flags. Switching to a member keeps the flags that
  // storeSignIn has just set.
  if (memberId.empty()) clearFlags();
  publish();
}

void MemberSession::changeToken(const std::string& token) {
  db_.changeMemToken(token);
  publish();
}

void MemberSession::markSignedIn() {
  db_.signedIn_ = 1;
  publish();
}

void MemberSession::clearFlags() { adult_ = adultConfirmed_ = memConf_ = memProd_ = passwordChange_ = false; }

void MemberSession::publish() {
  net::SessionValues v;
  v.currentUserId = db_.userId_;
  // Only member records (id 2 and up) publish Uno, Token, Sid and the sign-in time; a guest
  // publishes only its user id.
  if (v.currentUserId >= 2) {
    v.uno = db_.uno_;
    v.token = db_.token_;
    v.sid = db_.sid_;
    v.lastLoginTime = db_.lastLoginTime_;
  }
  // The copy is built outside the lock and only the move is guarded. A reader on another thread
  // sees either the old set of values or the new one, never a mix.
  std::lock_guard lock(mutex_);
  published_ = std::move(v);
}

net::SessionValues MemberSession::values() const {
  std::lock_guard lock(mutex_);
  return published_;
}

std::string MemberSession::signInTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  ::localtime_r(&now, &t);
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions. The 14 digits fit in the
  // 32-byte buffer.
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return text;
}

}  // namespace core
