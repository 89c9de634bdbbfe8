#pragma once
// Signing a member in at the request level, for tests below the main window's flows.
#include <gtest/gtest.h>

#include <string>

#include <ctime>
#include "net/api/member_login.h"
#include "net/session_key.h"
#include "service_env.h"

namespace flowtest {

// Signs `id` in and makes its session the one requests use; the member's number.
inline std::string signInForRequests(const std::string& id, const std::string& password = "zemyo1234") {
  net::setSessionValuesProvider(nullptr);
  const auto r = net::api::requestMemberLogin(net::api::typedLoginRequest(id, password));
  EXPECT_TRUE(r.success()) << "sign-in of " << id << ": " << r.status << " " << r.code;
  net::SessionValues v;
  v.currentUserId = 2;
  v.uno = r.member.uno;
  v.token = r.member.token;
  v.sid = r.member.memberId;
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  ::localtime_r(&now, &t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &t);
  v.lastLoginTime = stamp;
  net::setSessionValuesProvider([v] { return v; });
  return v.uno;
}

inline void signOutOfRequests() { net::setSessionValuesProvider(nullptr); }

}  // namespace flowtest
