#pragma once
// Which servers a TLS client trusts: the system's CA store plus one extra CA file from the
// settings ([Service] CAFile, e.g. the reference service's own CA), and the peer's certificate
// must name the host that was asked for.
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>

namespace net {

// The extra CA file from the settings (empty when none is configured).
std::string configuredCaFile();
// Adds every certificate of a PEM file to a trust store. Logs and returns false when unreadable.
bool addTrustedCaFile(X509_STORE* store, const std::string& path);
// Loads the system store and the configured CA file into a client context and asks for peer
// verification.
void configureClientTrust(SSL_CTX* ctx);
// Sends the host as SNI (names only) and makes chain verification check the certificate against
// it: a DNS name, or an IP address when the host is one.
bool setExpectedPeerName(SSL* ssl, const std::string& host);

}  // namespace net
