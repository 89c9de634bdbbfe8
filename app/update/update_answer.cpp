/*
 * Asks the service for update information, reads its JSON answer into an UpdateAnswer, and turns
 * the release notes from simple HTML into plain text.
 */
#include "app/update/update_answer.h"

#include "net/api_call.h"
#include "net/api_endpoints.h"
#include "net/api_request.h"

namespace update {

namespace {

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // replaced again: "a&nbsp;&nbsp;b" becomes "a  b".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

UpdateAnswer parseUpdateAnswer(int status, const std::string& body) {
  UpdateAnswer a;
  a.status = status;
  // A failed request keeps its status for the log but stays invalid.
  if (status != 200) return a;
  net::ApiAnswer answer;
  if (!answer.parse(body) || answer.resultCode() != "0") return a;
  const net::ApiRecord updater = answer.data("updaterApp");
  const net::ApiRecord main = answer.data("mainApp");
  a.valid = true;
  a.updaterVersion = updater.text("version");
  a.updaterUrl = updater.text("url");
  a.mainVersion = main.text("version");
  a.mainUrl = main.text("url");
  a.mainDate = main.text("date");
  a.mainInfo = main.text("info");
  // Only an exact "Y" forces the update.
  a.forced = main.text("forceYN") == "Y";
  return a;
}

UpdateAnswer requestUpdateAnswer(const std::string& version) {
  auto common = net::CommonParameters::current(false);
  common.apvn = version;
  net::ApiRequest request(net::endpoints::kUpdateInfo, common);
  const net::ApiResult r = net::callApi(net::endpoints::kUpdateInfo, request);
  return parseUpdateAnswer(r.status, r.body);
}

std::string releaseNotesText(const std::string& info) {
  std::string text = info;
  replaceAll(text, "&nbsp;", " ");
  // Only these four spellings become line breaks.
  for (const char* br : {"<br>", "<br/>", "<br />", "<BR>"}) replaceAll(text, br, "\n");
  return text;
}

}  // namespace update
