#pragma once
// The sign-in request ("/pcplayer/auth/j_Member_Login.json") in its three forms and the reading
// of its answer. What a result means for the player (messages, session values) is decided by the
// caller; this only speaks to the service.
#include <optional>
#include <string>

#include "net/api_request.h"

namespace net::api {

// The member's values from "DataSet" → "DATA" of a successful answer.
struct MemberData {
  bool adult = false;           // MemAdult == "Y"
  bool adultConfirmed = false;  // MemAdultChk == "Y"
  bool memConf = false;         // MemConf == "1"
  bool memProd = false;         // MemProd == "0"
  bool passwordChange = false;  // IsPwdChange == "Y"
  std::string uno;              // MemUno
  std::string token;            // MemToken
  std::string memberId;         // MemId
  std::optional<int> abusingCount;  // stmAbusingCnt, when the answer has it
};

struct MemberLoginResult {
  std::string url;
  int status = 0;
  bool parsed = false;
  std::string code;           // resultCode
  std::string retType;        // RetType
  std::string resultMsgCode;  // resultMsgCode (I00006 carries the text to show)
  MemberData member;
  std::string dataText;       // "DataSet" → "DATA" as compact JSON, for the page (script call "205")

  // HTTP 200, a JSON answer, and "A00001" or "0".
  bool success() const { return status == 200 && parsed && (code == "A00001" || code == "0"); }
};

// Typed sign-in: the common parameters, "&uxd=" + id, "&uxx=" + password.
ApiRequest typedLoginRequest(const std::string& memberId, const std::string& password);
// Web-page sign-in: "&uxt=" + ticket in CP949 without percent-encoding (see the .cpp for the
// bytes that are still escaped), "&uxn=" + id text, "&uxd=" + provider.
ApiRequest webLoginRequest(const std::string& ticket, const std::string& idText, const std::string& provider);
// Automatic sign-in: the common parameters only; the session key names the member.
ApiRequest autoLoginRequest();

MemberLoginResult requestMemberLogin(const ApiRequest& request);

// "DataSet" → "DATA" of a sign-in answer (its first object) as compact JSON; empty when the body
// is not an answer or has no such object.
std::string loginDataText(const std::string& body);

// The ticket as it goes into the body: CP949, raw, except the bytes that would end the value or
// change how the form is read.
std::string rawFormValue(const std::string& utf8);

}  // namespace net::api
