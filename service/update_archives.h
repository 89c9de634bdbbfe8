#pragma once
// Update archives for the update check: the download host serves "/update/<name>.zip" and its
// detached Ed25519 signature "/update/<name>.zip.sig". The signing key is made once per data
// folder ("update-signing-key.pem", 0600); its public half ("update-key.pem") is what a player
// trusts through its UpdateKeyFile setting. Beside the real archive ("zemyomusic-<version>.zip":
// the files of --update-folder, or a small notice when none is given) there are hostile ones for
// the tests: a wrong signature, a "../" entry, an absolute entry, a link, and a transfer cut in
// the middle.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "service/http_server.h"

namespace service {

struct ZipEntry {
  std::string name;
  std::string data;           // the link target for a link
  std::uint32_t mode = 0644;  // permissions
  bool link = false;
};
// A ZIP archive of stored (uncompressed) entries made on a Unix system.
std::string makeZip(const std::vector<ZipEntry>& entries);

class UpdateArchives {
 public:
  UpdateArchives(std::string dataDir, std::string updateFolder)
      : dataDir_(std::move(dataDir)), updateFolder_(std::move(updateFolder)) {}
  // Makes the signing key when the data folder has none.
  bool prepare(std::string& error);
  std::string publicKeyFile() const { return dataDir_ + "/update-key.pem"; }

  // True when the path was an update path (answered, found or not).
  bool handle(const HttpRequest& request, HttpExchange& exchange);

  // The archive's bytes for a name ("zemyomusic-1.2.zip", "zip-slip.zip", ...); false when
  // there is no such archive.
  bool archive(const std::string& name, std::string& bytes);
  std::string sign(const std::string& bytes);

 private:
  std::string dataDir_;
  std::string updateFolder_;
  std::mutex mutex_;
  std::string privateKeyPem_;
};

}  // namespace service
