/*
 * Builds the session key from the installed provider's values and the local time, and encrypts it
 * with the secret from the settings. Each failure gives an empty key.
 */
#include "net/session_key.h"

#include <cstdio>
#include <mutex>

#include "settings/global.h"
#include "net/session_key_cipher.h"
#include "vexil/log.h"

namespace net {
namespace {

std::mutex& providerMutex() {
  static std::mutex m;
  return m;
}

SessionValuesProvider& provider() {
  static SessionValuesProvider p;
  return p;
}

}  // namespace

void setSessionValuesProvider(SessionValuesProvider p) {
  std::lock_guard lock(providerMutex());
  provider() = std::move(p);
}

SessionValues currentSessionValues() {
  SessionValuesProvider p;
  {
    std::lock_guard lock(providerMutex());
    // The provider is copied under the lock and called outside it, so a slow provider does not
    // hold up setSessionValuesProvider.
    p = provider();
  }
  // With no provider, the default values give currentUserId 1, which makeSessionKey treats as a
  // guest.
  return p ? p() : SessionValues{};
}

std::string sessionKeyPlainText(const SessionValues& v, const std::tm& t) {
  char stamp[32];
  // tm_mon counts from 0, so 5 March at 09:07 gives "03050907".
  std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
  return std::string(stamp) + "^" + v.uno + "^" + v.token + "^" + v.sid + "^" + v.lastLoginTime;
}

std::string makeSessionKey(const SessionValues& values, std::time_t now, std::string_view secret) {
  if (!values.signedIn()) return {};
  const SessionKeyCipher cipher(secret);
  if (!cipher.available()) {
    vexil::log("DB getUxslk Unloaded ZemyoCrypto DLL");
    return {};
  }
  std::tm local{};
  ::localtime_r(&now, &local);
  unsigned long error = 0;
  auto key = cipher.encrypt(sessionKeyPlainText(values, local), &error);
  if (!key) {
    vexil::log("DB getUxslk Encrypt failure. %lu,", error);
    return {};
  }
  return *key;
}

std::string getUxslk() {
  return makeSessionKey(currentSessionValues(), std::time(nullptr), Global::instance().sessionKeySecret_);
}

}  // namespace net
