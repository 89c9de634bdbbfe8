/*
 * Decides which URLs are the player's bundled pages or the service's web host, and checks a server
 * certificate chain against the CAFile setting with OpenSSL. The page checks test only the URL's
 * parts; the one-argument isServicePage reads the WebHost setting at each call, so a changed
 * setting counts from the next check. trustedByConfiguredCa puts the reason for any failure in
 * `why` and returns false.
 */
#include "ui/web/page_trust.h"

#include <arpa/inet.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

#include "net/service_hosts.h"
#include "net/tls_trust.h"
#include "settings/global.h"

namespace ui::web {

QUrl localPageUrl(const QString& name) { return QUrl(QStringLiteral("qrc:///zemyo/web/") + name); }

bool isLocalPage(const QUrl& url) {
  return url.isValid() && url.scheme() == QLatin1String("qrc") && url.host().isEmpty() &&
         url.path().startsWith(QLatin1String("/zemyo/web/")) && !url.path().contains(QLatin1String(".."));
}

bool isServicePage(const QUrl& url, const std::string& webHost) {
  if (!url.isValid() || url.scheme() != QLatin1String("https") || webHost.empty()) return false;
  // A URL carrying user info is refused even when its host matches.
  if (!url.userInfo().isEmpty()) return false;
  const net::HostPort expected = net::splitHostPort(webHost, "443");
  const QString host = url.host(QUrl::FullyDecoded);
  if (host.compare(QString::fromStdString(expected.host), Qt::CaseInsensitive) != 0) return false;
  bool ok = false;
  const int port = QString::fromStdString(expected.port).toInt(&ok);
  return ok && url.port(443) == port;
}

bool isServicePage(const QUrl& url) { return isServicePage(url, Global::instance().webHost_); }

bool mayUseBridge(const QUrl& url) { return isLocalPage(url) || isServicePage(url); }

bool trustedByConfiguredCa(const std::vector<QByteArray>& derChain, const std::string& host, std::string& why) {
  const std::string caFile = net::configuredCaFile();
  if (caFile.empty()) {
    why = "no CAFile setting";
    return false;
  }
  if (derChain.empty()) {
    why = "no certificate";
    return false;
  }
  std::vector<std::unique_ptr<X509, decltype(&X509_free)>> certs;
  for (const auto& der : derChain) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    X509* cert = d2i_X509(nullptr, &p, der.size());
    if (!cert) {
      why = "unreadable certificate";
      return false;
    }
    certs.emplace_back(cert, X509_free);
  }
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  if (!store || !net::addTrustedCaFile(store.get(), caFile)) {
    why = "unreadable CAFile " + caFile;
    return false;
  }
  std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> untrusted(sk_X509_new_null(),
                                                                     [](STACK_OF(X509)* s) { sk_X509_free(s); });
  // Each certificate after the first is only an intermediate offered to the chain builder; the
  // anchors come from the CA file alone.
  for (std::size_t i = 1; i < certs.size(); ++i) sk_X509_push(untrusted.get(), certs[i].get());
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), X509_STORE_CTX_free);
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), certs[0].get(), untrusted.get()) != 1) {
    why = "verification context";
    return false;
  }
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  unsigned char address[16];
  // An IPv4 or IPv6 literal is matched against the certificate's IP addresses and any other host
  // against its names; `address` only receives the parsed bytes.
  const bool ip = ::inet_pton(AF_INET, host.c_str(), address) == 1 || ::inet_pton(AF_INET6, host.c_str(), address) == 1;
  if ((ip ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) : X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0)) != 1) {
    why = "bad host " + host;
    return false;
  }
  if (X509_verify_cert(ctx.get()) != 1) {
    why = X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()));
    return false;
  }
  return true;
}

}  // namespace ui::web
