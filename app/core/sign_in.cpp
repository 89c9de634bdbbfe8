// Sign-in in its three forms, sign-out, the member callbacks of the page and the sign-in notice.
#include <algorithm>
#include <ctime>
#include <vector>

#include "app/channels/monitor_channel.h"
#include "app/core/texts.h"
#include "app/core/window_messages.h"
#include "app/core/zemyo_music_core.h"
#include "settings/global.h"
#include "net/api/member_login.h"
#include "net/api_request.h"
#include "net/value_encoding.h"
#include "store/cppsqlite3_db.h"
#include "vexil/log.h"

namespace core {

namespace {

// Returns an empty string for blank input. For example, "  ab \n" becomes "ab".
std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\v\f");
  return s.substr(first, last - first + 1);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement containing the searched text is
  // not replaced again. For example, "a<br/>b" with "\n" gives "a\nb".
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

// The local day of the month, compared with the stored "not today" day of the login notice.
int todayOfMonth() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  ::localtime_r(&now, &t);
  return t.tm_mday;
}

}  // namespace

void ZemyoMusicCore::reportLoginFailure(LoginKind kind, const std::string& url, int status, bool parsed,
                                        const std::string& code, const std::string& msgCode) {
  // A transport or parse failure gets the generic text whatever the code. Otherwise each known
  // code has its own text.
  if (status != 200 || !parsed) {
    window_.showMessage(texts::kLoginFailed);
    return;
  }
  if (code == "I00001") {
    window_.showMessage(texts::kWrongIdPassword);
  } else if (code == "I00002") {
    window_.showMessage(texts::kWithdrawnMember);
  } else if (code == "I00003") {
    window_.showMessage(texts::kUnder14Waiting);
  } else if (code == "I00006") {
    // The web-page sign-in shows the plain wrong-id text instead of the service's own.
    window_.showMessage(kind == LoginKind::Web ? texts::kWrongIdPassword : replaceAll(msgCode, "<br/>", "\n"));
  } else if (code == "I00005") {
    window_.showMessage(texts::kFiveFailures);
    // Five and ten failures also tell the page through script 218, with "5" and "6".
    window_.callScript("218", "5");
  } else if (code == "I00010") {
    window_.showMessage(texts::kTenFailures);
    window_.callScript("218", "6");
  } else if (code == "I00004" && kind == LoginKind::Web) {
    window_.post(UM_NOTICE, kNoticeWebSignIn, 0);
  } else {
    // The request itself has logged "URL=[..], responce=[CODE]".
    (void)url;
    window_.showMessage(texts::kLoginFailed);
  }
}

void ZemyoMusicCore::refreshMonitorSession() {
  if (!monitor_ || !monitor_->valid()) return;
  // Only the player and OS versions are encoded; Uno, Token and Sid are joined with "^" as stored.
  monitor_->setSession(net::encodeValue(net::playerVersion()) + "&" + net::encodeValue(net::osVersion()) + "&" +
                       db_.uno_ + "^" + db_.token_ + "^" + db_.sid_);
}

bool ZemyoMusicCore::loginTyped(const std::string& rawId, const std::string& rawPassword, bool keepSignedIn) {
  // Both fields are trimmed first. An empty id is reported before an empty password, and the empty
  // field gets the focus.
  const std::string id = trim(rawId), password = trim(rawPassword);
  if (id.empty()) {
    window_.showMessage(texts::kEnterId);
    window_.focusLoginField(WindowSide::LoginField::Id);
    return false;
  }
  if (password.empty()) {
    window_.showMessage(texts::kEnterPassword);
    window_.focusLoginField(WindowSide::LoginField::Password);
    return false;
  }
  window_.setWaitCursor(true);
  const auto r = net::api::requestMemberLogin(net::api::typedLoginRequest(id, password));
  window_.setWaitCursor(false);
  if (!r.success()) {
    reportLoginFailure(LoginKind::Typed, r.url, r.status, r.parsed, r.code, r.resultMsgCode);
    return false;
  }
  // storeSignIn writes the store without publishing, and changeUser to the typed id then publishes
  // the new values. After that the window is told synchronously (send), the page gets the answer
  // data through script 205, and the dialog closes.
  session_.storeSignIn(r.member);
  // The daily limit changes only when the answer carries one; otherwise the previous limit stays.
  if (r.member.abusingCount) nStreamMusicPlayMax_ = *r.member.abusingCount;
  setAutoLogin(keepSignedIn);
  session_.changeUser(id);
  window_.send(UM_MEMBER_CHANGED, 1, 1);
  window_.callScript("205", r.dataText);
  refreshMonitorSession();
  loginDialogOpen_ = false;
  window_.closeLoginDialog();
  return true;
}

void ZemyoMusicCore::setAutoLogin(bool on) {
  auto& g = Global::instance();
  if (g.autoLogin_ == on) return;
  g.autoLogin_ = on;
  // Saved at once: a player that ends abnormally must not forget the member's choice.
  g.save();
}

bool ZemyoMusicCore::autoLogin() {
  // Request and answer are split so the answer can be tested against the user-switch count taken
  // when the request was built. Here both run one after the other.
  const auto asked = autoLoginRequest();
  return asked && autoLoginAnswered(*asked, net::api::requestMemberLogin(asked->request));
}

std::optional<ZemyoMusicCore::AutoLoginRequest> ZemyoMusicCore::autoLoginRequest() {
  // A guest record has no session to renew, so no request is made and the page is not told
  // anything.
  if (db_.userId_ < 2) return std::nullopt;
  if (!Global::instance().autoLogin_) {
    // The member did not keep the sign-in: this start is signed out, whatever the page showed.
    tellPageSignedOut();
    return std::nullopt;
  }
  // The session values are published before the request is built, so it carries the store's
  // current member.
  session_.publish();
  return AutoLoginRequest{net::api::autoLoginRequest(), session_.userChanges()};
}

bool ZemyoMusicCore::autoLoginAnswered(const AutoLoginRequest& asked, const net::api::MemberLoginResult& r) {
  // If a sign-in, sign-out or start report switched the user meanwhile, the answer is dropped
  // without telling the page.
  if (asked.userChanges != session_.userChanges()) {
    vexil::log("ZemyoMusicCore::autoLogin the member changed meanwhile: the answer is not used");
    return false;
  }
  // A refused automatic sign-in leaves the stored session in place; only the page is told that
  // nobody is signed in.
  if (!r.success()) {
    vexil::log("ZemyoMusicCore::autoLogin status=%d, code=[%s]", r.status, r.code.c_str());
    tellPageSignedOut();
    return false;
  }
  // The stored session goes on: only the flags and the limit come from the answer.
  session_.storeSignIn(r.member, true);
  if (r.member.abusingCount) nStreamMusicPlayMax_ = *r.member.abusingCount;
  session_.markSignedIn();
  refreshMonitorSession();
  // The catalogue pages learn who is signed in only from this call, as after the other two
  // sign-ins; the window hands it to the page once its first page has loaded.
  window_.callScript("205", r.dataText);
  return true;
}

void ZemyoMusicCore::tellPageSignedOut() {
  // The pages keep the member they were last told of across starts (the profile is kept).
  window_.callScript("213", "");
}

bool ZemyoMusicCore::loginFromWeb(const std::string& ticket, const std::string& idText, const std::string& provider) {
  // The member id is the text before the first ';', trimmed. Without a ';' the whole text is used;
  // for example, "abc ;x" gives "abc".
  const std::string memberId = trim(idText.substr(0, idText.find(';')));
  const auto r = net::api::requestMemberLogin(net::api::webLoginRequest(ticket, idText, provider));
  if (!r.success()) {
    reportLoginFailure(LoginKind::Web, r.url, r.status, r.parsed, r.code, r.resultMsgCode);
    return false;
  }
  if (loginDialogOpen_) {
    loginDialogOpen_ = false;
    window_.closeLoginDialog();
  }
  // The web sign-in always keeps the member signed in for the next start.
  setAutoLogin(true);
  session_.storeSignIn(r.member);
  if (r.member.abusingCount) nStreamMusicPlayMax_ = *r.member.abusingCount;
  session_.changeUser(memberId);
  window_.send(UM_MEMBER_CHANGED, 1, 0);
  window_.callScript("205", r.dataText);
  refreshMonitorSession();
  return true;
}

void ZemyoMusicCore::signOut() {
  // A guest has nothing to sign out. Otherwise the switch to the guest record clears the flags and
  // publishes, and the change is posted rather than sent.
  if (!session_.signedIn()) return;
  session_.changeUser("");
  window_.post(UM_MEMBER_CHANGED, 0, 0);
}

void ZemyoMusicCore::logout() { signOut(); }

// Only exactly "Y" counts as an adult; any other answer sets both flags false.
void ZemyoMusicCore::adultChecked(const std::string& answer) { session_.setAdultChecked(answer == "Y"); }

void ZemyoMusicCore::abusingCheckPassed() {
  db_.resetPlayCount();
  // The waiting song is forgotten before it is played, so a new over-limit play can keep it again.
  // It is played only while still in the play list.
  PlayItem* waiting = pLastStreamMusicPlayItemByCatcha_;
  pLastStreamMusicPlayItemByCatcha_ = nullptr;
  if (waiting && isKnownItem(waiting)) playMusicItem(waiting);
}

void ZemyoMusicCore::abusingCheckFailed() {
  // A failed check also resets the count and forgets the waiting song before signing out.
  db_.resetPlayCount();
  pLastStreamMusicPlayItemByCatcha_ = nullptr;
  signOut();
}

void ZemyoMusicCore::showLoginNotice() {
  auto& global = Global::instance();
  const int today = todayOfMonth();
  // The open flags guard against a second notice, or a notice over the dialog, while a dialog is
  // showing.
  if (today == global.notShowTodayToLogin_ || loginNoticeOpen_ || loginDialogOpen_) return;
  loginNoticeOpen_ = true;
  bool dontShowToday = false;
  const DialogEnd end = window_.showLoginNotice(dontShowToday);
  loginNoticeOpen_ = false;
  // The day is saved only when the notice was not closed and the box was ticked. OK then opens the
  // login dialog, after the notice's flag is cleared.
  if (end != DialogEnd::Close && dontShowToday) {
    global.notShowTodayToLogin_ = today;
    global.save();
  }
  if (end == DialogEnd::Ok) openLoginDialog();
}

// The flag is held while showLoginDialog runs, and a successful sign-in clears it and closes the
// dialog from inside. A second call in that time does nothing.
void ZemyoMusicCore::openLoginDialog() {
  if (loginDialogOpen_) return;
  loginDialogOpen_ = true;
  window_.showLoginDialog();
  loginDialogOpen_ = false;
}

bool ZemyoMusicCore::calledFromWeb(const std::string& code, const std::string& data) {
  // The signed-in state is used only in the log lines.
  const int signedIn = session_.signedIn() ? 1 : 0;
  if (code == "207") {
    vexil::log("calledFromWeb loginSNS");
    // Fields are separated by "^"; the first three are ticket, id text and provider.
    std::vector<std::string> fields;
    std::size_t pos = 0;
    // At most ten fields are split. Padding to three makes the first three exist; for example, "t"
    // gives ticket "t" with an empty id text and provider.
    while (fields.size() < 10) {
      const auto at = data.find('^', pos);
      fields.push_back(data.substr(pos, at == std::string::npos ? std::string::npos : at - pos));
      if (at == std::string::npos) break;
      pos = at + 1;
    }
    fields.resize(std::max<std::size_t>(fields.size(), 3));
    loginFromWeb(fields[0], fields[1], fields[2]);
  } else if (code == "209") {
    vexil::log("calledFromWeb checkAdult");
    adultChecked(data);
  } else if (code == "213") {
    vexil::log("calledFromWeb logout, %d", signedIn);
    logout();
  } else if (code == "219") {
    vexil::log("calledFromWeb AbusingCnt, %d", signedIn);
    abusingCheckPassed();
  } else if (code == "224") {
    vexil::log("calledFromWeb catcha 5 failure, %d", signedIn);
    abusingCheckFailed();
  } else if (code == "31") {
    vexil::log("calledFromWeb playMusic");
    // Code "31" adds the songs and plays the first; "32" only adds them.
    addMusicFromWeb(data, true);
  } else if (code == "32") {
    vexil::log("calledFromWeb addMusic start");
    addMusicFromWeb(data, false);
    vexil::log("calledFromWeb addMusic end");
  } else {
    // An unknown code is reported as not handled.
    return false;
  }
  return true;
}

}  // namespace core
