#include "net/api/member_login.h"

#include <cstdio>

#include "net/api_call.h"
#include "net/value_encoding.h"

namespace net::api {

ApiRequest typedLoginRequest(const std::string& memberId, const std::string& password) {
  ApiRequest request(endpoints::kMemberLogin);
  request.add("uxd", memberId).add("uxx", password);
  return request;
}

std::string rawFormValue(const std::string& utf8) {
  // The service expects the ticket unencoded, but a page-supplied '&' or '=' must not be able to
  // add parameters of its own to the request, so those few bytes are still escaped.
  std::string out;
  for (unsigned char c : toCodePage949(utf8)) {
    if (c == '&' || c == '=' || c == '%' || c == '+' || c == '#' || c < 0x20 || c == ' ') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

ApiRequest webLoginRequest(const std::string& ticket, const std::string& idText, const std::string& provider) {
  ApiRequest request(endpoints::kMemberLogin);
  request.addLiteral("&uxt=" + rawFormValue(ticket));
  request.add("uxn", idText).add("uxd", provider);
  return request;
}

ApiRequest autoLoginRequest() { return ApiRequest(endpoints::kMemberLogin); }

std::string loginDataText(const std::string& body) {
  ApiAnswer answer;
  if (!answer.parse(body)) return {};
  const auto rows = answer.rows();
  return rows.empty() ? std::string() : rows.front().json();
}

MemberLoginResult requestMemberLogin(const ApiRequest& request) {
  ApiResult r = callApi(endpoints::kMemberLogin, request);
  MemberLoginResult out;
  out.url = r.url;
  out.status = r.status;
  out.parsed = r.parsed;
  if (r.status != 200 || !r.parsed) return out;
  out.code = r.code;
  out.retType = r.answer.retType();
  out.resultMsgCode = r.answer.resultMsgCode();
  if (!out.success()) return out;
  const auto rows = r.answer.rows();
  if (!rows.empty()) {
    const ApiRecord& d = rows.front();
    MemberData& m = out.member;
    m.adult = d.text("MemAdult") == "Y";
    m.adultConfirmed = d.text("MemAdultChk") == "Y";
    m.memConf = d.text("MemConf") == "1";
    m.memProd = d.text("MemProd") == "0";
    m.passwordChange = d.text("IsPwdChange") == "Y";
    m.uno = d.text("MemUno");
    m.token = d.text("MemToken");
    m.memberId = d.text("MemId");
    if (!d.text("stmAbusingCnt").empty()) m.abusingCount = static_cast<int>(d.number("stmAbusingCnt"));
  }
  // Written again from the parsed document: the page gets the member's object whatever spacing
  // or key order the service used.
  if (!rows.empty()) out.dataText = rows.front().json();
  return out;
}

}  // namespace net::api
