#pragma once
// The service's own certificate authority. On first start it makes a CA and a server
// certificate for 127.0.0.1, ::1 and localhost in the data folder; later starts reuse them while
// they are valid. The player trusts the CA through its CA-file setting.
#include <string>

namespace boost::asio::ssl {
class context;
}

namespace service {

struct TlsFiles {
  std::string caCert;
  std::string serverCert;
  std::string serverKey;
};

// Makes the files when missing or expired; returns false with a reason otherwise.
bool ensureTlsFiles(const std::string& folder, TlsFiles& files, std::string& error);

// A server context with the certificate chain and key loaded, TLS 1.2 or newer.
bool configureServerContext(boost::asio::ssl::context& context, const TlsFiles& files, std::string& error);

}  // namespace service
