#pragma once
// The session key (uxslk) sent with service requests: the member's session values and the current
// time, encrypted with the cipher the service shares. Built anew for every request.
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace net {

// The signed-in member's session as the local store keeps it. The store fills these in; the
// network side only reads them.
struct SessionValues {
  // Local user record id of the current user: 1 is the guest record, 2 and up are members.
  int currentUserId = 1;
  std::string uno;            // member number
  std::string token;          // session token from the sign-in answer
  std::string sid;            // member id
  std::string lastLoginTime;  // sign-in time as YYYYMMDDhhmmss

  bool signedIn() const { return currentUserId >= 2; }
};

using SessionValuesProvider = std::function<SessionValues()>;
// Installed by whoever owns the session values (the store); until then everyone is a guest.
void setSessionValuesProvider(SessionValuesProvider provider);
SessionValues currentSessionValues();

// "MMDDhhmm^Uno^Token^Sid^LastLoginTime" with the given local time.
std::string sessionKeyPlainText(const SessionValues& values, const std::tm& localNow);
// The key for these values at `now` with the cipher secret: empty for a guest; empty (with a log
// line) when the secret is missing or the encryption fails.
std::string makeSessionKey(const SessionValues& values, std::time_t now, std::string_view secret);
// The key of the current session, now, with the secret from the settings.
std::string getUxslk();

}  // namespace net
