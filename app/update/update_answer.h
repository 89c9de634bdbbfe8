#pragma once
// The service's update answer: which versions of the player and of the updater are current.
#include <string>

namespace update {

struct UpdateAnswer {
  int status = 0;      // HTTP status of the request; 520 unreachable
  bool valid = false;  // status 200, readable JSON, "resultCode" "0"
  std::string updaterVersion, updaterUrl;
  std::string mainVersion, mainUrl, mainDate, mainInfo;
  bool forced = false;  // "forceYN" is "Y"
};

// Asks the service, sending `version` as the program version ("apvn"). Blocks (the service
// request's own time limits).
UpdateAnswer requestUpdateAnswer(const std::string& version);
// Reads an answer body (for the request above and for tests).
UpdateAnswer parseUpdateAnswer(int status, const std::string& body);

// The release notes as text: "&nbsp;" is a blank, "<br>" a line break.
std::string releaseNotesText(const std::string& info);

}  // namespace update
