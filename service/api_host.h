#pragma once
// The API host (HTTPS): every JSON endpoint the player calls, with the answer shapes and result
// codes it reads, the session-key check, and the crash-log upload.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "service/form.h"
#include "service/http_server.h"
#include "service/json.h"
#include "service/member_store.h"
#include "service/session_cipher.h"
#include "service/video_catalogue.h"

namespace service {

class Service;
struct Song;

// Who sent a request: a member with a live session, or a guest.
struct Caller {
  std::optional<Member> member;
  Session session;
  std::string keyProblem;  // why a non-empty key was not accepted (for the request record)
  bool signedIn() const { return member.has_value(); }
};

class ApiHost {
public:
  explicit ApiHost(Service& service);

  void handle(const HttpRequest& request, HttpExchange& exchange);
  void reset();
  void setUpdate(const std::string& version, const std::string& mainUrl, const std::string& updaterUrl);
  // Names the download answers give one song instead of the catalogue's (song title, album and
  // artist; an empty text keeps the catalogue's), so a client's handling of hostile names can be
  // tried. An empty song id clears every such name.
  struct DownloadNames {
    std::string title, album, artist;
  };
  void setDownloadNames(const std::string& songId, const DownloadNames& names);

  // Reads a session key: nothing when it is not valid now (wrong secret, stale time, unknown or
  // ended session). `takeOverToken` is the request's ualt.
  Caller identify(const std::string& key, const std::string& takeOverToken);

  // The play-log parameter handed out with stream information, signed so a report cannot be
  // made up: "<song>_<uno or 0>_<bit>_<unix time>_<mac>".
  std::string makeLogParam(const std::string& songId, const std::string& uno, int bit);
  bool checkLogParam(const std::string& param, std::string& songId, std::string& uno);

private:
  struct Answer {
    int status = 200;
    Json body;
    std::string code;
  };
  using Form = FormFields;

  Answer signIn(const Form& form, const Caller& caller);
  Answer songList(const Form& form);
  Answer streamInfo(const Form& form, Caller& caller);
  Answer videoList(const Form& form);
  Answer videoStreamInfo(const Form& form, Caller& caller);
  Answer artistVideos(const Form& form);
  Answer like(const Form& form, const Caller& caller, bool liked);
  Answer albumAdd(const Form& form, const Caller& caller);
  Answer myAlbums(const Form& form, const Caller& caller);
  Answer newAlbum(const Form& form, const Caller& caller);
  Answer syncUpload(const Form& form, const Caller& caller);
  Answer syncDownload(const Caller& caller);
  Answer playLog(const Form& form, const Caller& caller);
  Answer fullPlayLog(const Form& form, const Caller& caller);
  Answer streamCount(const Form& form, const Caller& caller);
  Answer statistics(const Form& form);
  Answer crashLog(const HttpRequest& request, std::vector<std::pair<std::string, std::string>>& fields,
                  std::string& member);
  Answer updateInfo(const Form& form);
  Answer checkPaid(const Form& form, const Caller& caller);
  Answer fileInfo(const Form& form, const Caller& caller);

  std::string imageUrl(const std::string& albumId, int size) const;
  const VideoCatalogue& videos();
  bool memberMatches(const Form& form, const Caller& caller) const;

  Service& service_;
  SessionCipher cipher_;
  std::string macKey_;

  std::mutex mutex_;
  std::map<std::string, int> fullTracksLeft_;   // per Uno, members without a plan
  std::map<std::string, int> paidPlays_;        // per Uno, pay-per-play songs
  std::map<std::string, int> countedLeft_;      // per Uno, members with a counted plan
  std::string updateVersion_, updateMainUrl_, updateUpdaterUrl_;
  std::uint64_t uploadCount_ = 0;
  std::map<std::string, DownloadNames> downloadNames_;  // per song id
  DownloadNames downloadNames(const std::string& songId);
  std::once_flag videosOnce_;
  std::unique_ptr<VideoCatalogue> videos_;  // made on first use from the song catalogue
};

}  // namespace service
